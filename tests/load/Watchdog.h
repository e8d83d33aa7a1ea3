// Ends a stuck test: when nothing has reported progress for `limit`, prints
// what the run had done (`describe`) and ends the process with a failure.
// A deadlocked test would otherwise only meet ctest's timeout, without a
// word about where it stood.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace OrvaTest {

class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::function<std::string()> describe);
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

    // Callable from any thread.
    void Progress();

private:
    void Watch();

    const std::chrono::seconds m_limit;
    const std::function<std::string()> m_describe;
    std::mutex m_lock;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_lastProgress;
    std::thread m_thread;
};

}  // namespace OrvaTest
