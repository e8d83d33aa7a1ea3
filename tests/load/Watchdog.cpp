/*
 * A thread of its own wakes about once a second and compares the time since the last Progress with
 * the limit. Progress does not wake it, so a stall may be noticed up to about a second late.
 */
#include "tests/load/Watchdog.h"

#include <windows.h>

#include <cstdio>

namespace OrvaTest {

Watchdog::Watchdog(std::chrono::seconds limit, std::function<std::string()> describe)
    : m_limit(limit), m_describe(std::move(describe)), m_lastProgress(std::chrono::steady_clock::now()) {
    m_thread = std::thread([this] { Watch(); });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock, so the notify cannot fall between Watch's test and its wait, which
        // would delay the join by up to a second.
        m_stopping = true;
    }
    m_stop.notify_all();
    m_thread.join();
}

void Watchdog::Progress() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastProgress = std::chrono::steady_clock::now();
}

void Watchdog::Watch() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        m_stop.wait_for(lock, std::chrono::seconds(1));
        if (m_stopping || std::chrono::steady_clock::now() - m_lastProgress < m_limit) continue;
        // The callback runs without the mutex: one that called Progress would otherwise deadlock
        // here.
        lock.unlock();
        // The other threads are stuck: no test result will come, so the
        // process ends here, failed, with the reason.
        std::fprintf(stderr, "watchdog: no progress for %lld s, a deadlock? %s\n",
                     static_cast<long long>(m_limit.count()), m_describe().c_str());
        std::fflush(stderr);
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 2);
    }
}

}  // namespace OrvaTest
