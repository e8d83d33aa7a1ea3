/*
 * Records each repaint request before running the host's action, so the action already sees the
 * new count and flags.
 */
#include "host/objects/CountingInvalidateSink.h"

namespace OrvaPlayer::Host {

int32_t CountingInvalidateSink::Invalidate(uint32_t flags) {
    m_lastFlags = flags;
    ++m_count;
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> guard(m_actionLock);
        action = m_action;
    }
    // Runs on a copy with the lock released, so the action may itself call SetAction.
    if (action) action();
    // Read after the action, which can therefore still change the result of this call.
    return m_result.load();
}

void CountingInvalidateSink::SetAction(std::function<void()> action) {
    std::lock_guard<std::mutex> guard(m_actionLock);
    m_action = std::move(action);
}

}  // namespace OrvaPlayer::Host
