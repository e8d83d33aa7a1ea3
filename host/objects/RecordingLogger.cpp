/*
 * Keeps messages in memory under one mutex, so several threads may log while another reads the
 * results. The level limit applies in IsEnabled alone: Write stores whatever it is given, so
 * filtering depends on callers asking first. Readers get copies, since a later Write may move the
 * stored elements.
 */
#include "host/objects/RecordingLogger.h"

#include <cstdio>

namespace OrvaPlayer::Host {

RecordingLogger* RecordingLogger::Create(uint32_t maxLevel) { return new RecordingLogger(maxLevel); }

bool RecordingLogger::IsEnabled(uint32_t level) {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_isEnabledCalls;
    // With the default limit of 3, levels 0 to 3 pass and 4 is refused.
    return level <= m_maxLevel;
}

void RecordingLogger::Write(uint32_t level, const wchar_t* file, int32_t line, const wchar_t* function,
                            const wchar_t* text) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Null strings are stored as empty ones, because a std::wstring cannot be built from a null
    // pointer.
    m_messages.push_back(LoggedMessage{level, file ? file : L"", line, function ? function : L"", text ? text : L""});
    // Printing under the lock keeps the echoed lines in the order of the list.
    if (m_echo) {
        fwprintf(stderr, L"[%u] %ls(%d) %ls: %ls\n", level, file ? file : L"", line, function ? function : L"",
                 text ? text : L"");
    }
}

void RecordingLogger::SetMaxLevel(uint32_t maxLevel) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_maxLevel = maxLevel;
}

void RecordingLogger::SetEcho(bool echo) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_echo = echo;
}

std::vector<LoggedMessage> RecordingLogger::Messages() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::vector<std::wstring> RecordingLogger::Texts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::wstring> texts;
    for (const LoggedMessage& message : m_messages) texts.push_back(message.text);
    return texts;
}

bool RecordingLogger::Contains(const std::wstring& fragment) const {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const LoggedMessage& message : m_messages) {
        // Searches the text only, case-sensitively; file and function names are not matched.
        if (message.text.find(fragment) != std::wstring::npos) return true;
    }
    return false;
}

size_t RecordingLogger::WriteCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages.size();
}

size_t RecordingLogger::IsEnabledCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_isEnabledCalls;
}

void RecordingLogger::ClearMessages() {
    std::lock_guard<std::mutex> guard(m_lock);
    // The IsEnabled count is kept, while WriteCount starts again from 0.
    m_messages.clear();
}

}  // namespace OrvaPlayer::Host
