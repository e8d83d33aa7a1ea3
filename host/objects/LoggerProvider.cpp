/*
 * Holds one logger reference from construction to destruction and remembers whether the prefix was
 * null, so GetLogPrefix can return null again.
 */
#include "host/objects/LoggerProvider.h"

namespace OrvaPlayer::Host {

LoggerProvider::LoggerProvider(Common::ILogger* logger, const wchar_t* prefix)
    : m_logger(logger), m_hasPrefix(prefix != nullptr), m_prefix(prefix ? prefix : L"") {
    if (m_logger) Common::AddLoggerRef(m_logger);
}

LoggerProvider::~LoggerProvider() {
    if (m_logger) Common::ReleaseLoggerRef(m_logger);
}

}  // namespace OrvaPlayer::Host
