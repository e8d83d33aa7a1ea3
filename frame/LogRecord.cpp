/*
 * Collects one message piece by piece and writes it when the record is destroyed. The constructor
 * decides once whether the record is active, by setting m_logger or leaving it null, and the
 * stream operators and destructor follow that choice. With ORVA_LOG the record is a temporary, so
 * the write comes at the end of the full statement.
 */
#include "frame/LogRecord.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <new>

namespace OrvaMediaAPI::Impl {

LogRecord::LogRecord(const LoggerHolder& holder, uint32_t level) : m_level(level) {
    OrvaPlayer::Common::ILogger* logger = holder.Logger();
    if (logger && logger->IsEnabled(level)) {
        m_logger = logger;
        // The record keeps its own reference, so the logger survives even if the holder is reset
        // before the write.
        OrvaPlayer::Common::AddLoggerRef(m_logger);
        if (!holder.Prefix().empty()) m_text = holder.Prefix();
    }
}

LogRecord::~LogRecord() {
    if (m_logger) {
        m_logger->Write(m_level, m_file, m_line, m_function, m_text.c_str());
        OrvaPlayer::Common::ReleaseLoggerRef(m_logger);
    }
}

LogRecord& LogRecord::operator<<(const wchar_t* text) {
    if (m_logger && text) m_text += text;
    return *this;
}

LogRecord& LogRecord::operator<<(const std::wstring& text) {
    if (m_logger) m_text += text;
    return *this;
}

LogRecord& LogRecord::operator<<(const char* text) {
    if (m_logger && text) {
        // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        for (const char* p = text; *p; ++p) m_text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    }
    return *this;
}

LogRecord& LogRecord::operator<<(double value) {
    if (m_logger) {
        wchar_t buffer[64];
        // %g switches to an exponent for large values: 1234567 becomes 1.23457e+06.
        swprintf(buffer, 64, L"%g", value);
        m_text += buffer;
    }
    return *this;
}

std::wstring Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring consumes an argument list, so it works on a copy and `args` stays fresh for the
    // real formatting.
    va_copy(measure, args);
    int length = _vscwprintf(format, measure);
    va_end(measure);
    std::wstring result;
    if (length > 0) {
        // If the allocation fails, the result stays empty and va_end is still reached.
        wchar_t* buffer = new (std::nothrow) wchar_t[static_cast<size_t>(length) + 1];
        if (buffer) {
            _vsnwprintf(buffer, static_cast<size_t>(length) + 1, format, args);
            buffer[length] = L'\0';
            result.assign(buffer, static_cast<size_t>(length));
            delete[] buffer;
        }
    }
    va_end(args);
    return result;
}

std::wstring HresultText(int32_t hr) { return Format(L"0x%.8X", static_cast<unsigned int>(hr)); }

}  // namespace OrvaMediaAPI::Impl
