// Giving the module a logger: an ILogger, a provider that hands it out, and
// an attribute store that holds the provider under ATTR_LOGGER_PROVIDER.
// Pass the store to every factory operation whose object should log.
#pragma once

#include <atomic>
#include <cstdio>
#include <cwchar>

#include "HostObjects.h"

namespace Host {

using OrvaPlayer::Common::ILogger;
using OrvaPlayer::Common::ILoggerProvider;

// Write may come from any thread the host calls the module on, sometimes
// while the module holds one of its locks: keep it short, never call the
// module from it.
class ConsoleLogger final : public ILogger {
public:
    explicit ConsoleLogger(uint32_t maxLevel) : m_maxLevel(maxLevel) {}

    bool ORVA_CALL IsEnabled(uint32_t level) override { return level <= m_maxLevel; }
    void ORVA_CALL Write(uint32_t level, const wchar_t* file, int32_t line, const wchar_t* function,
                         const wchar_t* text) override {
        ++m_messages;
        std::fwprintf(stderr, L"[%u] %ls(%d) %ls: %ls\n", level, file, line, function, text);
    }
    size_t Messages() const { return m_messages; }

    // The shared base: the module counts its references in m_sharedCount and
    // calls Destroy when its release takes the count to 0.
    uint32_t ORVA_CALL GetSharedCount() const override { return static_cast<uint32_t>(m_sharedCount); }
    const wchar_t* ORVA_CALL GetTypeName() const override { return L"ConsoleLogger"; }
    bool ORVA_CALL IsShared() const override { return m_sharedCount > 1; }
    void ORVA_CALL Destroy() override { delete this; }

private:
    ~ConsoleLogger() = default;  // made with one reference; dropped with ReleaseLoggerRef

    const uint32_t m_maxLevel;
    std::atomic<size_t> m_messages{0};
};

class LoggerProvider final : public Object<ILoggerProvider, &OrvaPlayer::Common::IID_ILoggerProvider> {
public:
    LoggerProvider(ILogger* logger, const wchar_t* prefix) : m_logger(logger), m_prefix(prefix) {
        OrvaPlayer::Common::AddLoggerRef(m_logger);
    }
    ILogger* ORVA_CALL GetLogger() override { return m_logger; }          // no reference added
    const wchar_t* ORVA_CALL GetLogPrefix() override { return m_prefix; }  // copied by the module

private:
    ~LoggerProvider() override { OrvaPlayer::Common::ReleaseLoggerRef(m_logger); }
    ILogger* m_logger;
    const wchar_t* m_prefix;
};

// The attribute store of the factory operations. A player's own store
// (OrvaCommon's CreateAttributes) does the same with SetUnknown.
class FactoryAttributes final : public EmptyAttributes<IAttributes> {
public:
    explicit FactoryAttributes(ILoggerProvider* provider) : m_provider(provider) { m_provider->AddRef(); }

    bool ORVA_CALL HasKey(REFGUID key) override {
        return IsEqualGUID(key, OrvaPlayer::Common::ATTR_LOGGER_PROVIDER);
    }
    int32_t ORVA_CALL GetUnknown(REFGUID key, REFIID iid, void** value) override {
        *value = nullptr;
        if (!IsEqualGUID(key, OrvaPlayer::Common::ATTR_LOGGER_PROVIDER)) return E_FAIL;
        return m_provider->QueryInterface(iid, value);
    }

private:
    ~FactoryAttributes() override { m_provider->Release(); }
    ILoggerProvider* m_provider;
};

}  // namespace Host
