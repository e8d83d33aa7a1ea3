// The player's decoding thread: reads decoded frames from the source,
// converts each to an RGB image with the video frame processer and queues it
// for the window's thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "IVideoFrameProcesser.h"
#include "demo/FrameQueue.h"
#include "demo/VideoSource.h"

namespace OrvaDemo {

class DecodeThread {
public:
    // `maxFrames` 0: until the source ends.
    DecodeThread(VideoSource& source, OrvaMediaAPI::IVideoFrameProcesser* processer, FrameQueue& queue,
                 int64_t maxFrames);
    ~DecodeThread();

    void Start();
    // Waits for the thread to end (the queue must have been stopped or drained).
    void Join();

    // Held around every conversion; the window's thread holds it while it
    // takes the device through a loss and reset.
    std::mutex& ConversionLock() { return m_conversionLock; }

    // After Join: frames read from the source, and why decoding stopped
    // early (empty when the source simply ended).
    int64_t FramesRead() const { return m_framesRead.load(); }
    // The next frame read is `index`; the queue is flushed of everything
    // converted before. Only for a source that CanSeek.
    void SeekTo(int64_t index) { m_seekTo.store(index); }
    const std::string& Failure() const { return m_failure; }

private:
    void Run();

    VideoSource& m_source;
    OrvaMediaAPI::IVideoFrameProcesser* m_processer;
    FrameQueue& m_queue;
    int64_t m_maxFrames;
    std::mutex m_conversionLock;
    std::thread m_thread;
    std::atomic<int64_t> m_framesRead{0};
    std::atomic<int64_t> m_seekTo{-1};
    std::string m_failure;
};

}  // namespace OrvaDemo
