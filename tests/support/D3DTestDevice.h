// A real Direct3D 11 device made the way the module makes its own, for tests
// that need the GPU without the video device.
#pragma once

#include <d3d11.h>

#include "frame/ComPtr.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

class D3DTestDevice {
public:
    D3DTestDevice();

    bool Valid() const { return m_device != nullptr; }
    ID3D11Device* Device() const { return m_device.Get(); }
    ID3D11DeviceContext* Context() const { return m_context.Get(); }

    // A texture with the given contents (row pitch = width * bytesPerPixel).
    ComPtr<ID3D11Texture2D> CreateTexture(UINT width, UINT height, DXGI_FORMAT format, const void* pixels,
                                          UINT bindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                          D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT cpuAccess = 0);

private:
    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
};

}  // namespace OrvaTest
