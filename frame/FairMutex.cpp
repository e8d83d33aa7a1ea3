#include "frame/FairMutex.h"

namespace OrvaMediaAPI::Impl {

void FairMutex::lock() {
    std::unique_lock<std::mutex> state(m_state);
    const uint64_t ticket = m_nextTicket++;
    if (ticket == m_serving) return;
    ++m_waiting;
    m_turn.wait(state, [&] { return ticket == m_serving; });
    --m_waiting;
}

void FairMutex::unlock() {
    bool wake = false;
    {
        std::lock_guard<std::mutex> state(m_state);
        ++m_serving;
        wake = m_waiting != 0;
    }
    // Every waiter checks its own ticket; only the next one goes on.
    if (wake) m_turn.notify_all();
}

}  // namespace OrvaMediaAPI::Impl
