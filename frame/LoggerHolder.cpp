/*
 * Manages one counted logger reference together with a message prefix. Constructors and copies add
 * a reference, moves transfer it, and Reset gives it back. FromAttributes builds a holder from the
 * host's store; an empty holder is valid and makes log records inactive.
 */
#include "frame/LoggerHolder.h"

#include <utility>

#include "ILoggerProvider.h"

namespace OrvaMediaAPI::Impl {

using OrvaPlayer::Common::AddLoggerRef;
using OrvaPlayer::Common::ReleaseLoggerRef;

LoggerHolder::LoggerHolder(OrvaPlayer::Common::ILogger* logger, std::wstring prefix)
    : m_logger(logger), m_prefix(std::move(prefix)) {
    if (m_logger) AddLoggerRef(m_logger);
}

LoggerHolder::LoggerHolder(const LoggerHolder& other) : m_logger(other.m_logger), m_prefix(other.m_prefix) {
    if (m_logger) AddLoggerRef(m_logger);
}

LoggerHolder::LoggerHolder(LoggerHolder&& other) noexcept
    : m_logger(other.m_logger), m_prefix(std::move(other.m_prefix)) {
    // Without this both holders would release the single reference that was moved.
    other.m_logger = nullptr;
    other.m_prefix.clear();
}

// The parameter is already a copy or a moved value, so swapping is enough: its destructor releases
// the old logger, and self-assignment works too.
LoggerHolder& LoggerHolder::operator=(LoggerHolder other) noexcept {
    std::swap(m_logger, other.m_logger);
    std::swap(m_prefix, other.m_prefix);
    return *this;
}

LoggerHolder::~LoggerHolder() { Reset(); }

void LoggerHolder::Reset() {
    if (m_logger) {
        OrvaPlayer::Common::ILogger* logger = m_logger;
        // Cleared before the release, so a call back into this holder finds it already empty.
        m_logger = nullptr;
        ReleaseLoggerRef(logger);
    }
    m_prefix.clear();
}

LoggerHolder LoggerHolder::FromAttributes(OrvaPlayer::Common::IAttributes* attributes) {
    if (!attributes) return LoggerHolder();
    OrvaPlayer::Common::ILoggerProvider* provider = nullptr;
    attributes->GetUnknown(OrvaPlayer::Common::ATTR_LOGGER_PROVIDER, OrvaPlayer::Common::IID_ILoggerProvider,
                           reinterpret_cast<void**>(&provider));
    if (!provider) return LoggerHolder();
    const wchar_t* prefix = provider->GetLogPrefix();
    // The holder takes its own logger reference and copies the prefix before the provider is
    // released, because the provider may own both.
    LoggerHolder holder(provider->GetLogger(), prefix ? std::wstring(prefix) : std::wstring());
    provider->Release();
    return holder;
}

}  // namespace OrvaMediaAPI::Impl
