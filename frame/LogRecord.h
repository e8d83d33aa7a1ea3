// One log message. The level is asked first; when it is off (or there is no
// logger) every streamed piece is skipped and nothing is written.
//
//   ORVA_LOG(m_logger, 1, kFunction) << "D3D11CreateDevice failed: hr = " << HresultText(hr);
#pragma once

#include <string>
#include <type_traits>

#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

enum LogLevel : uint32_t { LOG_ERROR = 1, LOG_WARNING = 2, LOG_INFO = 3 };

class LogRecord {
public:
    LogRecord(const LoggerHolder& holder, uint32_t level);
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;
    ~LogRecord();

    LogRecord& At(const wchar_t* file, int32_t line, const wchar_t* function) {
        m_file = file;
        m_line = line;
        m_function = function;
        return *this;
    }

    bool Active() const { return m_logger != nullptr; }

    LogRecord& operator<<(const wchar_t* text);
    LogRecord& operator<<(const std::wstring& text);
    // Narrow ASCII literals are widened character by character.
    LogRecord& operator<<(const char* text);
    LogRecord& operator<<(double value);  // six significant digits
    LogRecord& operator<<(float value) { return *this << static_cast<double>(value); }
    LogRecord& operator<<(bool value) { return *this << (value ? L"1" : L"0"); }

    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t>,
                                        int> = 0>
    LogRecord& operator<<(T value) {
        if (m_logger) m_text += std::to_wstring(value);
        return *this;
    }

private:
    OrvaPlayer::Common::ILogger* m_logger = nullptr;
    uint32_t m_level = 0;
    const wchar_t* m_file = nullptr;
    int32_t m_line = 0;
    const wchar_t* m_function = nullptr;
    std::wstring m_text;
};

// swprintf formatting into a new string (empty if it cannot be built).
std::wstring Format(const wchar_t* format, ...);
// "0x" and eight upper-case hex digits.
std::wstring HresultText(int32_t hr);
inline std::wstring HresultText(long hr) { return HresultText(static_cast<int32_t>(hr)); }

}  // namespace OrvaMediaAPI::Impl

#define ORVA_LOG(holder, level, function) \
    ::OrvaMediaAPI::Impl::LogRecord((holder), (level)).At(kOrvaSourceFile, __LINE__, (function))
