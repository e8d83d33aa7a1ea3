// The host object stored under ATTR_LOGGER_PROVIDER.
#pragma once

#include "common/HostUnknown.h"

#include <string>

#include "ILoggerProvider.h"

namespace OrvaPlayer::Host {

class LoggerProvider final : public Common::HostUnknown<Common::ILoggerProvider, Common::IID_ILoggerProvider> {
public:
    // Takes its own reference to `logger` (may be null).
    LoggerProvider(Common::ILogger* logger, const wchar_t* prefix);

    Common::ILogger* ORVA_CALL GetLogger() override { return m_logger; }
    const wchar_t* ORVA_CALL GetLogPrefix() override { return m_hasPrefix ? m_prefix.c_str() : nullptr; }

private:
    ~LoggerProvider() override;

    Common::ILogger* m_logger;
    bool m_hasPrefix;
    std::wstring m_prefix;
};

}  // namespace OrvaPlayer::Host
