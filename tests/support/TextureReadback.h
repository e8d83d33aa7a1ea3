// Reads a texture back to the CPU through a staging copy.
#pragma once

#include <d3d11.h>

#include <cstdint>
#include <vector>

namespace OrvaTest {

struct Readback {
    UINT width = 0;
    UINT height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT bytesPerPixel = 0;
    std::vector<uint8_t> bytes;  // tightly packed rows

    bool Empty() const { return bytes.empty(); }
    // 32-bit pixel at (x, y) for 4-byte formats.
    uint32_t Pixel32(UINT x, UINT y) const;
    const uint8_t* At(UINT x, UINT y) const { return bytes.data() + (static_cast<size_t>(y) * width + x) * bytesPerPixel; }
};

// Bytes of one pixel of the uncompressed formats tests use.
UINT BytesPerPixel(DXGI_FORMAT format);

Readback ReadTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture);

// Channels of an R10G10B10A2 pixel, normalised to 0..1.
struct Rgba {
    float r, g, b, a;
};
Rgba DecodeR10G10B10A2(uint32_t pixel);
Rgba DecodeB8G8R8A8(uint32_t pixel);
uint32_t EncodeR10G10B10A2(Rgba c);

}  // namespace OrvaTest
