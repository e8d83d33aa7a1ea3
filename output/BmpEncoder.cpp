/*
 * Builds a 32-bit bitmap file in memory, from rows the caller holds or from a texture.
 * EncodeTexture copies subresource 0 into a staging texture, maps it and passes the mapped rows to
 * Encode, which writes 54 bytes of headers and then the rows from last to first. The file storage
 * and the staging texture are kept between calls and replaced when they no longer match. m_size
 * tells whether there is a file: both encoding paths clear it first, and Encode sets it as its
 * last step.
 */
#include "output/BmpEncoder.h"

#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "frame/MultithreadLock.h"

namespace OrvaMediaAPI::Impl {

namespace {

// Low byte first whatever the host's byte order, and at any alignment: the info header starts at
// offset 14, so its 32-bit fields are not 4-byte aligned.
void PutU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The file wants blue first, so these formats need red and blue exchanged.
bool IsRgbaOrder(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
           format == DXGI_FORMAT_R8G8B8A8_TYPELESS;
}

// The X8 byte has no defined content; ConvertRow sets it to 0xFF so that it does not end up in the
// file as a random alpha.
bool IsOpaque(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_B8G8R8X8_UNORM || format == DXGI_FORMAT_B8G8R8X8_UNORM_SRGB ||
           format == DXGI_FORMAT_B8G8R8X8_TYPELESS;
}

// A row already in the file's order is one memcpy; the others are one pass
// over 32-bit pixels, four at a time where SSE2 is there (always on x64).
uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); }

// With swapRedBlue false this is not a plain copy: it forces alpha to 0xFF. With it true alpha is
// kept: bytes 11 22 33 44 load as 0x44332211, become 0x44112233 and are stored as 33 22 11 44.
void ConvertRow(uint8_t* out, const uint8_t* in, uint32_t width, bool swapRedBlue) {
    uint32_t x = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Stops while fewer than four pixels are left: a width of 7 takes one pass here and three in
    // the loop below. Encode's limits on width and file size keep x + 4 and 4 * x from wrapping.
    for (; x + 4 <= width; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
        if (swapRedBlue) {
            v = _mm_or_si128(_mm_and_si128(v, greenAlpha),
                             _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), lowByte),
                                          _mm_slli_epi32(_mm_and_si128(v, lowByte), 16)));
        } else {
            v = _mm_or_si128(v, alpha);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), v);
    }
#endif
    for (; x < width; ++x) {
        uint32_t v;
        // memcpy because neither row is promised to be aligned for a uint32_t.
        std::memcpy(&v, in + 4 * x, 4);
        v = swapRedBlue ? SwapRedBlue(v) : (v | 0xFF000000u);
        std::memcpy(out + 4 * x, &v, 4);
    }
}

}  // namespace

// Keep in step with IsRgbaOrder and IsOpaque: a format accepted here but named in neither is
// copied byte for byte as B, G, R, A.
bool BmpEncoder::IsSupportedFormat(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8X8_UNORM:
        case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8X8_TYPELESS: return true;
        default: return false;
    }
}

HRESULT BmpEncoder::Encode(const uint8_t* rows, uint32_t rowPitch, uint32_t width, uint32_t height,
                           DXGI_FORMAT format) {
    // Cleared before the checks, so a refused call leaves Data() null instead of showing the
    // previous file.
    m_size = 0;
    if (!rows || width == 0 || height == 0 || !IsSupportedFormat(format)) return E_INVALIDARG;
    // The header's width and height are signed 32-bit fields. The pitch is divided rather than the
    // width multiplied, since a width of 0x40000000 times 4 would wrap to 0.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || rowPitch / 4 < width) return E_INVALIDARG;

    // The host buffer takes a 32-bit size: refuse what would not fit.
    const uint64_t pixelBytes = uint64_t(width) * height * 4;
    // 16384 x 16384 pixels take 2^30 bytes and pass; 32768 x 32768 take 2^32 and are refused. The
    // product itself cannot overflow 64 bits, as both sides are below 2^31.
    if (pixelBytes > 0xFFFFFFFFull - kPixelOffset) return E_OUTOFMEMORY;
    const uint32_t size = kPixelOffset + static_cast<uint32_t>(pixelBytes);
    uint8_t* file = Storage(size);
    if (!file) return E_OUTOFMEMORY;

    uint8_t* header = file;
    // Also supplies the zeros for the header fields that are not written below.
    std::memset(header, 0, kPixelOffset);
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, size);
    PutU32(header + 10, kPixelOffset);

    uint8_t* info = header + kFileHeaderSize;
    PutU32(info + 0, kInfoHeaderSize);
    PutU32(info + 4, width);
    PutU32(info + 8, height);  // positive: bottom-up
    PutU16(info + 12, 1);      // planes
    PutU16(info + 14, 32);     // bits per pixel
    PutU32(info + 16, 0);      // BI_RGB
    PutU32(info + 20, static_cast<uint32_t>(pixelBytes));

    const bool swapRedBlue = IsRgbaOrder(format);
    const bool opaque = IsOpaque(format);
    const size_t rowBytes = size_t(width) * 4;
    uint8_t* out = file + kPixelOffset;
    for (uint32_t y = 0; y < height; ++y, out += rowBytes) {
        // With a height of 3 this reads rows 2, 1, 0. rowPitch skips the source's padding; the
        // output needs none, because rows of 4-byte pixels already end on the 4-byte boundary the
        // format asks for.
        const uint8_t* in = rows + size_t(height - 1 - y) * rowPitch;
        if (swapRedBlue || opaque)
            ConvertRow(out, in, width, swapRedBlue);
        else
            std::memcpy(out, in, rowBytes);
    }
    m_size = size;
    return S_OK;
}

// Any other size, even a smaller one, reallocates. The old block goes first, so two files are
// never held at once, and m_capacity is already 0 if the allocation fails.
uint8_t* BmpEncoder::Storage(uint32_t size) {
    if (m_capacity != size) {
        m_data.reset();
        m_capacity = 0;
        m_data.reset(new (std::nothrow) uint8_t[size]);
        if (!m_data) return nullptr;
        m_capacity = size;
    }
    return m_data.get();
}

void BmpEncoder::ReleaseDeviceObjects() {
    m_spStaging = nullptr;
    m_data.reset();
    m_capacity = 0;
    m_size = 0;
}

HRESULT BmpEncoder::EncodeTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture) {
    m_size = 0;
    if (!device || !context || !texture) return E_POINTER;

    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    // A multisampled texture cannot be copied into the single-sample staging texture.
    if (!IsSupportedFormat(desc.Format) || desc.SampleDesc.Count != 1) return E_INVALIDARG;

    HRESULT hr = S_OK;
    if (m_spStaging) {
        D3D11_TEXTURE2D_DESC kept = {};
        m_spStaging->GetDesc(&kept);
        ComPtr<ID3D11Device> owner;
        m_spStaging->GetDevice(owner.GetAddressOf());
        // The device is compared too: a copy works only between resources of one device.
        if (kept.Width != desc.Width || kept.Height != desc.Height || kept.Format != desc.Format ||
            owner.Get() != device)
            m_spStaging = nullptr;
    }
    if (!m_spStaging) {
        const CD3D11_TEXTURE2D_DESC stagingDesc(desc.Format, desc.Width, desc.Height, 1, 1, 0, D3D11_USAGE_STAGING,
                                                D3D11_CPU_ACCESS_READ);
        hr = device->CreateTexture2D(&stagingDesc, nullptr, m_spStaging.GetAddressOf());
        if (FAILED(hr)) {
            m_spStaging = nullptr;
            return hr;
        }
    }
    ID3D11Texture2D* staging = m_spStaging.Get();

    // Copy and map share the immediate context with other threads.
    MultithreadLock lock(context);
    // Copies one subresource rather than the whole resource, since the source may have mip levels
    // or array slices that the staging texture lacks.
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Without the do-not-wait flag, Map blocks until the GPU has finished the copy.
    hr = context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped);
    if (FAILED(hr)) return hr;
    // Has to finish before Unmap, which ends the validity of mapped.pData; a failure is kept in hr
    // so that Unmap still runs.
    hr = Encode(static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch, desc.Width, desc.Height, desc.Format);
    context->Unmap(staging, 0);
    return hr;
}

}  // namespace OrvaMediaAPI::Impl
