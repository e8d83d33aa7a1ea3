// The host's logger and the text prefix of one object's messages.
#pragma once

#include <string>

#include "IAttributes.h"
#include "ILogger.h"

namespace OrvaMediaAPI::Impl {

class LoggerHolder {
public:
    LoggerHolder() = default;
    // Adds a reference to `logger` (which may be null).
    LoggerHolder(OrvaPlayer::Common::ILogger* logger, std::wstring prefix);
    LoggerHolder(const LoggerHolder& other);
    LoggerHolder(LoggerHolder&& other) noexcept;
    LoggerHolder& operator=(LoggerHolder other) noexcept;
    ~LoggerHolder();

    // What the factory does with the host's attribute store: the logger and
    // prefix of the provider stored under ATTR_LOGGER_PROVIDER, or nothing.
    static LoggerHolder FromAttributes(OrvaPlayer::Common::IAttributes* attributes);

    void Reset();

    OrvaPlayer::Common::ILogger* Logger() const { return m_logger; }
    const std::wstring& Prefix() const { return m_prefix; }

private:
    OrvaPlayer::Common::ILogger* m_logger = nullptr;
    std::wstring m_prefix;
};

}  // namespace OrvaMediaAPI::Impl
