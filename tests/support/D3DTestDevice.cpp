/*
 * Creates a hardware Direct3D 11 device with its immediate context, and textures of one mip and
 * one slice on it. Creation errors are not returned: they show as a null device or a null texture.
 */
#include "tests/support/D3DTestDevice.h"

#include <d3d10.h>

#include "tests/support/TextureReadback.h"

namespace OrvaTest {


D3DTestDevice::D3DTestDevice() {
    // With 11_1 as the only level offered, creation fails on hardware below it and Valid() answers
    // false.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1};
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT, levels, 1,
                      D3D11_SDK_VERSION, m_device.GetAddressOf(), nullptr, m_context.GetAddressOf());
    // Multithread protection makes the context's calls take the device's lock, so use from several
    // threads is serialized.
    ComPtr<ID3D10Multithread> multithread;
    if (m_context &&
        SUCCEEDED(m_context->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(multithread.GetAddressOf()))))
        multithread->SetMultithreadProtected(TRUE);
}

ComPtr<ID3D11Texture2D> D3DTestDevice::CreateTexture(UINT width, UINT height, DXGI_FORMAT format, const void* pixels,
                                                     UINT bindFlags, D3D11_USAGE usage, UINT cpuAccess) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = usage;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = cpuAccess;
    D3D11_SUBRESOURCE_DATA data = {};
    data.pSysMem = pixels;
    // Rows are read without padding between them: 10 pixels of 4 bytes give a pitch of 40. The
    // device must be valid before this method is called.
    data.SysMemPitch = width * BytesPerPixel(format);
    ComPtr<ID3D11Texture2D> texture;
    m_device->CreateTexture2D(&desc, pixels ? &data : nullptr, texture.GetAddressOf());
    return texture;
}

}  // namespace OrvaTest
