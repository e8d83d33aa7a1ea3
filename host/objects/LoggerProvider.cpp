#include "host/objects/LoggerProvider.h"

namespace OrvaPlayer::Host {

LoggerProvider::LoggerProvider(Common::ILogger* logger, const wchar_t* prefix)
    : m_logger(logger), m_hasPrefix(prefix != nullptr), m_prefix(prefix ? prefix : L"") {
    if (m_logger) Common::AddLoggerRef(m_logger);
}

LoggerProvider::~LoggerProvider() {
    if (m_logger) Common::ReleaseLoggerRef(m_logger);
}

HRESULT LoggerProvider::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, Common::IID_ILoggerProvider)) {
        *object = static_cast<Common::ILoggerProvider*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG LoggerProvider::AddRef() { return m_refCount.fetch_add(1) + 1; }

ULONG LoggerProvider::Release() {
    ULONG count = m_refCount.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
}

}  // namespace OrvaPlayer::Host
