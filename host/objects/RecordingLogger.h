// A host logger that keeps every message it is given, for tests and the demo.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/objects/CountedLogger.h"

namespace OrvaPlayer::Host {

struct LoggedMessage {
    uint32_t level;
    std::wstring file;
    int32_t line;
    std::wstring function;
    std::wstring text;
};

class RecordingLogger final : public CountedLogger {
public:
    // Made with one reference; drop it with Common::ReleaseLoggerRef.
    static RecordingLogger* Create(uint32_t maxLevel = 3);

    bool ORVA_CALL IsEnabled(uint32_t level) override;
    void ORVA_CALL Write(uint32_t level, const wchar_t* file, int32_t line, const wchar_t* function,
                         const wchar_t* text) override;

    const wchar_t* ORVA_CALL GetTypeName() const override { return L"RecordingLogger"; }

    void SetMaxLevel(uint32_t maxLevel);
    // Also print each message to stderr (the demo does).
    void SetEcho(bool echo);
    std::vector<LoggedMessage> Messages() const;
    // Texts only, in order.
    std::vector<std::wstring> Texts() const;
    bool Contains(const std::wstring& fragment) const;
    size_t WriteCount() const;
    size_t IsEnabledCount() const;
    void ClearMessages();

private:
    explicit RecordingLogger(uint32_t maxLevel) : m_maxLevel(maxLevel) {}
    ~RecordingLogger() override = default;

    mutable std::mutex m_lock;
    uint32_t m_maxLevel;
    bool m_echo = false;
    size_t m_isEnabledCalls = 0;
    std::vector<LoggedMessage> m_messages;
};

}  // namespace OrvaPlayer::Host
