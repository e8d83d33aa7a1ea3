/*
 * Hands pictures from one thread to another under a single mutex. Push waits for room and Pop for
 * a picture; Stop ends the first wait and Finish the second. Both sides wait on the same condition
 * variable, so changes wake all waiters and each tests its own condition again.
 */
#include "demo/FrameQueue.h"

namespace OrvaDemo {

bool FrameQueue::Push(Picture picture) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_stopped || m_pictures.size() < m_capacity; });
    if (m_stopped) return false;
    if (picture.generation != m_generation) {
        // Still returns true, so the producer carries on with the next frame.
        ++m_staleDropped;
        return true;
    }
    m_pictures.push_back(std::move(picture));
    m_changed.notify_all();
    return true;
}

FrameQueue::PopResult FrameQueue::Pop(Picture* picture, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, wait, [&] { return m_finished || !m_pictures.empty(); });
    // Pictures left in the queue are handed out before Finished is reported.
    if (m_pictures.empty()) return m_finished ? PopResult::Finished : PopResult::Empty;
    *picture = std::move(m_pictures.front());
    m_pictures.pop_front();
    m_changed.notify_all();
    return PopResult::Picture;
}

bool FrameQueue::PeekIndex(int64_t* index) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pictures.empty()) return false;
    *index = m_pictures.front().index;
    return true;
}

void FrameQueue::Finish() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_finished = true;
    m_changed.notify_all();
}

void FrameQueue::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = true;
    m_pictures.clear();
    m_changed.notify_all();
}

size_t FrameQueue::Flush() {
    std::lock_guard<std::mutex> lock(m_lock);
    const size_t count = m_pictures.size();
    m_pictures.clear();
    // Raised under the same lock as the clearing. A picture converted at generation 0 but pushed
    // after this finds generation 1 and is dropped.
    ++m_generation;
    m_changed.notify_all();
    return count;
}

uint64_t FrameQueue::Generation() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_generation;
}

size_t FrameQueue::StaleDropped() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_staleDropped;
}

}  // namespace OrvaDemo
