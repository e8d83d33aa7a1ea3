// The player's logger: prints each module message to stderr and counts
// them. It keeps none, so a long run that logs every frame does not grow.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "host/objects/CountedLogger.h"

namespace OrvaDemo {

class ConsoleLogger final : public OrvaPlayer::Host::CountedLogger {
public:
    // Made with one reference; drop it with Common::ReleaseLoggerRef.
    // Messages up to `maxLevel` are taken (1 errors, 2 warnings, 3 information).
    static ConsoleLogger* Create(uint32_t maxLevel);

    bool ORVA_CALL IsEnabled(uint32_t level) override { return level <= m_maxLevel; }
    void ORVA_CALL Write(uint32_t level, const wchar_t* file, int32_t line, const wchar_t* function,
                         const wchar_t* text) override;
    const wchar_t* ORVA_CALL GetTypeName() const override { return L"ConsoleLogger"; }

    // False: counted only, not printed (for tests).
    void SetEcho(bool echo) { m_echo = echo; }
    size_t MessageCount() const { return m_messages.load(); }
    size_t ErrorCount() const { return m_errors.load(); }

private:
    explicit ConsoleLogger(uint32_t maxLevel) : m_maxLevel(maxLevel) {}
    ~ConsoleLogger() override = default;

    const uint32_t m_maxLevel;
    std::atomic<bool> m_echo{true};
    std::mutex m_printLock;  // whole lines from every thread
    std::atomic<size_t> m_messages{0};
    std::atomic<size_t> m_errors{0};
};

}  // namespace OrvaDemo
