// Holds a fixed number of threads until all of them have arrived, so the
// work of a concurrency test starts on every thread at the same moment (a
// new thread takes milliseconds to start under Wine, time in which the other
// thread may finish alone).
#pragma once

#include <condition_variable>
#include <mutex>

namespace OrvaTest {

class StartLine {
public:
    explicit StartLine(int threads) : m_waiting(threads) {}

    void Arrive() {
        std::unique_lock<std::mutex> lock(m_lock);
        if (--m_waiting == 0) {
            m_allThere.notify_all();
            return;
        }
        m_allThere.wait(lock, [this] { return m_waiting == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_allThere;
    int m_waiting;
};

}  // namespace OrvaTest
