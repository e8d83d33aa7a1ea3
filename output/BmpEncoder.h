// Encodes a texture as a Windows bitmap file in memory: file header, 40-byte
// info header, 32 bits per pixel (B, G, R, A), rows bottom-up, as D3DX11 saves
// an 8-bit texture. Reads the texture back through a staging copy, which it
// keeps (with the file's storage) while the size and format stay.
#pragma once

#include <d3d11.h>

#include <cstdint>
#include <memory>

#include "frame/ComPtr.h"

namespace OrvaMediaAPI::Impl {

class BmpEncoder {
public:
    static constexpr uint32_t kFileHeaderSize = 14;
    static constexpr uint32_t kInfoHeaderSize = 40;
    static constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;

    BmpEncoder() = default;
    BmpEncoder(const BmpEncoder&) = delete;
    BmpEncoder& operator=(const BmpEncoder&) = delete;

    // 8-bit RGBA/BGRA textures of one sample; subresource 0 is saved.
    // E_INVALIDARG for any other format, the platform's result when the
    // staging copy cannot be made or mapped.
    HRESULT EncodeTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture);

    // `rows` holds `height` rows of `width` pixels, top row first, `rowPitch`
    // bytes apart, in `format` (R8G8B8A8 or B8G8R8A8 families).
    HRESULT Encode(const uint8_t* rows, uint32_t rowPitch, uint32_t width, uint32_t height, DXGI_FORMAT format);

    // The file; null and 0 until an encoding succeeded.
    const uint8_t* Data() const { return m_size ? m_data.get() : nullptr; }
    uint32_t Size() const { return m_size; }

    // Drops the staging copy and the file's storage (device loss).
    void ReleaseDeviceObjects();

    static bool IsSupportedFormat(DXGI_FORMAT format);

private:
    // Storage for a file of `size` bytes, kept from the last encoding when
    // that was as large.
    uint8_t* Storage(uint32_t size);

    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    ComPtr<ID3D11Texture2D> m_spStaging;
};

}  // namespace OrvaMediaAPI::Impl
