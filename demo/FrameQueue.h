// Converted pictures on their way from the decoding thread to the window's
// thread: a small bounded queue that blocks the decoder while it is full.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "IImageFrame.h"
#include "frame/ComPtr.h"

namespace OrvaDemo {

struct Picture {
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImageFrame> image;
    int64_t index = 0;  // frame number in the stream, 0 first
    // The queue's generation when the picture was converted: a picture made
    // before a Flush (a device reset) belongs to the old device.
    uint64_t generation = 0;
};

class FrameQueue {
public:
    enum class PopResult { Picture, Empty, Finished };

    explicit FrameQueue(size_t capacity) : m_capacity(capacity) {}

    // Blocks while the queue is full; false once the consumer has stopped.
    // A picture of an older generation than the queue's is dropped (and
    // counted) instead of queued.
    bool Push(Picture picture);
    // Waits up to `wait` for a picture. Finished: the producer is done and
    // everything it pushed has been taken.
    PopResult Pop(Picture* picture, std::chrono::milliseconds wait);
    // The index of the next waiting picture, if there is one.
    bool PeekIndex(int64_t* index);
    // The producer has pushed its last picture.
    void Finish();
    // The consumer takes no more: pending and later pushes are refused.
    void Stop();
    // Drops every waiting picture and starts a new generation; returns how
    // many were waiting.
    size_t Flush();
    uint64_t Generation();
    // Pictures Push dropped for being of an older generation.
    size_t StaleDropped();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Picture> m_pictures;
    size_t m_capacity;
    uint64_t m_generation = 0;
    size_t m_staleDropped = 0;
    bool m_finished = false;
    bool m_stopped = false;
};

}  // namespace OrvaDemo
