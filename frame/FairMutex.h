// A mutex that hands itself over in the order it was asked for (a ticket
// lock). A thread that unlocks and locks again at once, as a painting loop
// does, goes behind the threads already waiting instead of taking the lock
// back before they wake. Meets BasicLockable, for std::lock_guard and
// std::unique_lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace OrvaMediaAPI::Impl {

class FairMutex {
public:
    FairMutex() = default;
    FairMutex(const FairMutex&) = delete;
    FairMutex& operator=(const FairMutex&) = delete;

    void lock();
    void unlock();

private:
    std::mutex m_state;
    std::condition_variable m_turn;
    uint64_t m_nextTicket = 0;
    uint64_t m_serving = 0;
    uint32_t m_waiting = 0;
};

}  // namespace OrvaMediaAPI::Impl
