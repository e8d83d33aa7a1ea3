// An attribute store carrying a recording logger, as a host hands it to the
// factory.
#pragma once

#include "IAttributes.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/RecordingLogger.h"

namespace OrvaTest {

class HostLogging {
public:
    explicit HostLogging(uint32_t maxLevel = 3, const wchar_t* prefix = nullptr);
    HostLogging(const HostLogging&) = delete;
    HostLogging& operator=(const HostLogging&) = delete;
    ~HostLogging();

    OrvaPlayer::Common::IAttributes* Attributes() const { return m_attributes.Get(); }
    OrvaPlayer::Host::RecordingLogger& Logger() const { return *m_logger; }

private:
    OrvaPlayer::Host::RecordingLogger* m_logger;
    OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Common::IAttributes> m_attributes;
};

// Loads OrvaDX11Renderer.dll once, so white-box tests find the embedded programs.
HMODULE RendererModule();

// The factory the loaded DLL exports, as a host reaches it; null if missing.
OrvaMediaAPI::VideoDeviceFactory* ModuleFactory();

}  // namespace OrvaTest
