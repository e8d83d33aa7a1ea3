/*
 * Builds the attribute store with a logger provider inside, and reaches the renderer DLL and its
 * exported factory at run time. ModuleFactory goes through RendererModule, so its first call may
 * load the DLL.
 */
#include "tests/support/HostLogging.h"

#include "ILoggerProvider.h"
#include "OrvaCommon.h"
#include "host/objects/LoggerProvider.h"

namespace OrvaTest {

HostLogging::HostLogging(uint32_t maxLevel, const wchar_t* prefix)
    : m_logger(OrvaPlayer::Host::RecordingLogger::Create(maxLevel)) {
    OrvaPlayer::Common::CreateAttributes(m_attributes.GetAddressOf());
    auto* provider = new OrvaPlayer::Host::LoggerProvider(m_logger, prefix);
    m_attributes->SetUnknown(OrvaPlayer::Common::ATTR_LOGGER_PROVIDER, provider);
    provider->Release();
}

HostLogging::~HostLogging() {
    // The store goes first, because the provider placed in it was built on m_logger.
    m_attributes = nullptr;
    OrvaPlayer::Common::ReleaseLoggerRef(m_logger);
}

HMODULE RendererModule() {
    // The static keeps the first result, even a failed load, and the module is not unloaded here.
    static HMODULE module = LoadLibraryW(L"OrvaDX11Renderer.dll");
    return module;
}

OrvaMediaAPI::VideoDeviceFactory* ModuleFactory() {
    using GetFactory = OrvaMediaAPI::VideoDeviceFactory* (*)();
    auto entry = reinterpret_cast<GetFactory>(
        reinterpret_cast<void*>(GetProcAddress(RendererModule(), "Orva_GetVideoDeviceFactory")));
    return entry ? entry() : nullptr;
}

}  // namespace OrvaTest
