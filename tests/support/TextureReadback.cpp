/*
 * Copies the first subresource of a texture to a staging texture, maps it and packs the rows
 * without padding. BytesPerPixel sets the row length, and Readback::At later uses the same size to
 * find a pixel. The helpers at the end turn 32-bit pixels into float channels and back.
 */
#include "tests/support/TextureReadback.h"

#include <cmath>
#include <cstring>

#include "frame/ComPtr.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

// A format not listed counts as 4 bytes, so one of another size needs its own case before
// ReadTexture can read it.
UINT BytesPerPixel(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R16G16B16A16_UNORM:
        case DXGI_FORMAT_R16G16B16A16_FLOAT: return 8;
        case DXGI_FORMAT_R32G32B32A32_FLOAT: return 16;
        case DXGI_FORMAT_R8_UNORM: return 1;
        case DXGI_FORMAT_R8G8_UNORM:
        case DXGI_FORMAT_R16_UNORM: return 2;
        default: return 4;
    }
}

uint32_t Readback::Pixel32(UINT x, UINT y) const {
    uint32_t value = 0;
    std::memcpy(&value, At(x, y), 4);
    return value;
}

Readback ReadTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture) {
    Readback result;
    if (!texture) return result;
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    // Size and format stay those of the source so that the copy is compatible. A staging texture
    // may have no bind flags, so these are cleared.
    D3D11_TEXTURE2D_DESC stagingDesc = desc;
    stagingDesc.MipLevels = 1;
    stagingDesc.ArraySize = 1;
    stagingDesc.SampleDesc.Count = 1;
    stagingDesc.SampleDesc.Quality = 0;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    stagingDesc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&stagingDesc, nullptr, staging.GetAddressOf()))) return result;
    // Subresource 0 is the top mip of slice 0; other mips and slices are not read.
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, texture, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return result;
    // Filled in only once Map has succeeded, so every earlier return leaves the byte list empty
    // and Empty() true.
    result.width = desc.Width;
    result.height = desc.Height;
    result.format = desc.Format;
    result.bytesPerPixel = BytesPerPixel(desc.Format);
    const size_t rowBytes = static_cast<size_t>(desc.Width) * result.bytesPerPixel;
    result.bytes.resize(rowBytes * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y) {
        // The driver's RowPitch can exceed the row's own bytes, so rows are copied one by one. At
        // 3 pixels of 4 bytes, row 2 lands at byte 24.
        std::memcpy(result.bytes.data() + y * rowBytes, static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                    rowBytes);
    }
    context->Unmap(staging.Get(), 0);
    return result;
}

// Red sits in the lowest ten bits and alpha in the top two: 0xC00003FF decodes to opaque red.
Rgba DecodeR10G10B10A2(uint32_t pixel) {
    return Rgba{(pixel & 0x3FF) / 1023.0f, ((pixel >> 10) & 0x3FF) / 1023.0f, ((pixel >> 20) & 0x3FF) / 1023.0f,
                (pixel >> 30) / 3.0f};
}

// Blue is the lowest byte here, so opaque red is 0xFFFF0000.
Rgba DecodeB8G8R8A8(uint32_t pixel) {
    return Rgba{((pixel >> 16) & 0xFF) / 255.0f, ((pixel >> 8) & 0xFF) / 255.0f, (pixel & 0xFF) / 255.0f,
                (pixel >> 24) / 255.0f};
}

uint32_t EncodeR10G10B10A2(Rgba c) {
    // Clamping comes before scaling so that no channel spills into its neighbour's bits. A value
    // of 0.5 at scale 1023 rounds to 512.
    auto q = [](float v, float scale) { return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * scale)); };
    return q(c.r, 1023.0f) | (q(c.g, 1023.0f) << 10) | (q(c.b, 1023.0f) << 20) | (q(c.a, 3.0f) << 30);
}

}  // namespace OrvaTest
