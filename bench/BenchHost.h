// What every benchmark needs first: the module loaded by name as a player
// loads it, a window and a video device made through the exported factory,
// and a way to wait until the GPU has finished the work sent so far.
#pragma once

#include <d3d11.h>

#include <cstdint>

#include "IVideoDevice.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"

namespace OrvaBench {

using OrvaMediaAPI::Impl::ComPtr;

class BenchHost {
public:
    // Prints what failed; check Ready() before use.
    BenchHost(int windowWidth, int windowHeight);

    bool Ready() const { return m_device != nullptr; }
    OrvaMediaAPI::VideoDeviceFactory* Factory() const { return m_factory; }
    OrvaMediaAPI::IVideoDevice* Device() const { return m_device.Get(); }
    ID3D11Device* D3D() const { return m_d3d.Get(); }
    uint64_t Window() const { return m_window.Handle64(); }

    void WaitForGpu();

    // Prints "<what> failed: <code>" and returns the exit code to use.
    static int Fail(const char* what, int32_t code);

private:
    OrvaPlayer::Host::HostWindow m_window;
    OrvaMediaAPI::VideoDeviceFactory* m_factory = nullptr;
    ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
    ComPtr<ID3D11Device> m_d3d;
    ComPtr<ID3D11DeviceContext> m_context;
};

}  // namespace OrvaBench
