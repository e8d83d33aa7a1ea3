/*
 * Runs a loop on its own thread: take a pending seek, read a frame, convert it, push the picture.
 * The conversion lock covers seeking and converting but not reading or pushing, so a full queue
 * never blocks the window's thread on that lock. The failure text is a plain string written by the
 * loop, hence read only after Join.
 */
#include "demo/DecodeThread.h"

#include <new>

#include "demo/ResultText.h"

namespace OrvaDemo {

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostVideoFrame;

DecodeThread::DecodeThread(VideoSource& source, IVideoFrameProcesser* processer, FrameQueue& queue, int64_t maxFrames)
    : m_source(source), m_processer(processer), m_queue(queue), m_maxFrames(maxFrames) {}

DecodeThread::~DecodeThread() {
    // Stopping comes first: it makes a Push blocked on a full queue return false, without which
    // the join could wait forever.
    m_queue.Stop();
    Join();
}

void DecodeThread::Start() {
    m_thread = std::thread([this] { Run(); });
}

void DecodeThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void DecodeThread::Run() {
    for (int64_t index = 0; m_maxFrames == 0 || index < m_maxFrames; ++index) {
        // Swapping in -1 consumes the request, so it is tried once; of several made between frames
        // only the last counts.
        const int64_t seekTo = m_seekTo.exchange(-1);
        if (seekTo >= 0) {
            std::lock_guard<std::mutex> lock(m_conversionLock);
            if (m_source.Seek(seekTo)) {
                // The frame limit is compared with this position: with a limit of 100, a seek to
                // 90 leaves ten frames.
                index = seekTo;
                // Pictures of the old position still queued or converting are dropped.
                m_queue.Flush();
            }
        }
        HostVideoFrame* raw = nullptr;
        VideoSource::Result read;
        try {
            read = m_source.Read(index, &raw);
        } catch (const std::bad_alloc&) {
            // A header may promise a picture larger than this machine holds.
            m_failure = "frame " + std::to_string(index + 1) + " does not fit in memory";
            break;
        }
        if (read == VideoSource::Result::End) break;
        if (read == VideoSource::Result::Error) {
            m_failure = m_source.Error();
            break;
        }
        ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(raw);
        m_framesRead = index + 1;
        Picture picture;
        picture.index = index;
        int32_t result;
        {
            std::lock_guard<std::mutex> lock(m_conversionLock);
            // Read under the lock: a reset (which flushes the queue) cannot
            // come between this and the conversion.
            picture.generation = m_queue.Generation();
            result =
                m_processer->ConvertToImageFrame(static_cast<IVideoFrame*>(frame.Get()), picture.image.GetAddressOf());
        }
        if (result < 0) {
            m_failure = "converting frame " + std::to_string(index + 1) + " failed: " + ResultText::Describe(result);
            break;
        }
        if (!m_queue.Push(std::move(picture))) break;
    }
    // Reached after a failure too, so the consumer sees the stream end instead of waiting for
    // more.
    m_queue.Finish();
}

}  // namespace OrvaDemo
