/*
 * Imitates a two-plane 4:2:0 video texture with byte arrays on the CPU, one per array slice, at 8
 * or 16 bits a sample. Luma rows come first, then half as many rows of interleaved u and v with
 * the same pitch. Shader views are served by two ordinary textures made on first demand for slice
 * 0. SetLuma and SetChroma change the bytes alone; Changed must follow them before the GPU sees
 * the new content.
 */
#include "tests/support/PlanarSurfaceDouble.h"

#include <cstring>

namespace OrvaTest {

namespace {
// Answered only by surfaces, so From() can tell them from real resources.
const GUID kPlanarSurfaceDouble = {0x5c7e2a41, 0x19d3, 0x4b6f, {0x9e, 0x02, 0x7a, 0x4d, 0x33, 0x81, 0xc6, 0x5f}};
// Counts the surfaces alive, raised in the constructor and lowered in the destructor, so a test
// can find leaked references.
std::atomic<long> g_live{0};
}  // namespace

// The pointer is borrowed: no reference is added, so the caller must not release it and must keep
// the resource alive. Null and foreign resources give null.
PlanarSurfaceDouble* PlanarSurfaceDouble::From(IUnknown* resource) {
    if (!resource) return nullptr;
    void* found = nullptr;
    if (FAILED(resource->QueryInterface(kPlanarSurfaceDouble, &found)) || !found) return nullptr;
    return static_cast<PlanarSurfaceDouble*>(found);
}

long PlanarSurfaceDouble::Live() { return g_live.load(); }

PlanarSurfaceDouble::PlanarSurfaceDouble(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc,
                                         const D3D11_SUBRESOURCE_DATA* initial)
    : m_device(device), m_desc(desc) {
    ++g_live;
    const UINT rowBytes = desc.Width * (TenBit() ? 2 : 1);
    // Rounds up to a multiple of 64: a ten-bit row 100 pixels wide takes 200 bytes and gets a
    // pitch of 256.
    m_pitch = (rowBytes + 63) / 64 * 64;
    m_slices.assign(desc.ArraySize, std::vector<uint8_t>(SliceSize(), 0));
    if (!initial) return;
    for (UINT slice = 0; slice < desc.ArraySize; ++slice) {
        // Direct3D numbers subresources mip by mip within a slice, so slice 2 of a surface with 3
        // mips starts at entry 6. Only the top mip of each slice is read.
        const auto* source = static_cast<const uint8_t*>(initial[slice * desc.MipLevels].pSysMem);
        const UINT sourcePitch = initial[slice * desc.MipLevels].SysMemPitch;
        // A height of 1080 means 1620 rows, 1080 of luma and 540 of chroma. A chroma row has half
        // as many samples but two components each, so rowBytes fits both.
        for (UINT row = 0; row < desc.Height + desc.Height / 2; ++row)
            std::memcpy(Slice(slice) + static_cast<size_t>(row) * m_pitch, source + static_cast<size_t>(row) * sourcePitch,
                        rowBytes);
    }
}

PlanarSurfaceDouble::~PlanarSurfaceDouble() { --g_live; }

HRESULT PlanarSurfaceDouble::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // This test comes before the COM interfaces because it is the one successful answer that adds
    // no reference.
    if (IsEqualIID(iid, kPlanarSurfaceDouble)) {
        *object = this;  // no reference: see From()
        return S_OK;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ID3D11DeviceChild)) ||
        IsEqualIID(iid, __uuidof(ID3D11Resource)) || IsEqualIID(iid, __uuidof(ID3D11Texture2D))) {
        AddRef();
        *object = static_cast<ID3D11Texture2D*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG PlanarSurfaceDouble::Release() {
    // The count is kept in a local because the member is gone after delete.
    const ULONG count = --m_references;
    if (count == 0) delete this;
    return count;
}

void PlanarSurfaceDouble::GetDevice(ID3D11Device** device) { m_device.CopyTo(device); }

// Returns the sample as stored, without shifting ten-bit values. Coordinates are not checked
// against the surface size.
uint16_t PlanarSurfaceDouble::Luma(UINT slice, UINT x, UINT y) const {
    const uint8_t* row = m_slices[slice].data() + static_cast<size_t>(y) * m_pitch;
    if (!TenBit()) return row[x];
    uint16_t value;
    std::memcpy(&value, row + 2 * x, 2);
    return value;
}

// At 8 bits only the low byte is kept, so 0x1FF is stored as 0xFF.
void PlanarSurfaceDouble::SetLuma(UINT slice, UINT x, UINT y, uint16_t value) {
    uint8_t* row = Slice(slice) + static_cast<size_t>(y) * m_pitch;
    if (TenBit())
        std::memcpy(row + 2 * x, &value, 2);
    else
        row[x] = static_cast<uint8_t>(value);
}

// cx and cy count chroma samples, each covering 2 x 2 luma pixels; component 0 is u and 1 is v.
// For cx = 3 and component 1 the offset is 7 bytes at 8 bits and 14 at ten bits.
uint16_t PlanarSurfaceDouble::Chroma(UINT slice, UINT cx, UINT cy, int component) const {
    const uint8_t* row = m_slices[slice].data() + static_cast<size_t>(m_desc.Height + cy) * m_pitch;
    if (!TenBit()) return row[2 * cx + component];
    uint16_t value;
    std::memcpy(&value, row + 4 * cx + 2 * component, 2);
    return value;
}

void PlanarSurfaceDouble::SetChroma(UINT slice, UINT cx, UINT cy, uint16_t u, uint16_t v) {
    uint8_t* row = Slice(slice) + static_cast<size_t>(m_desc.Height + cy) * m_pitch;
    if (TenBit()) {
        std::memcpy(row + 4 * cx, &u, 2);
        std::memcpy(row + 4 * cx + 2, &v, 2);
    } else {
        row[2 * cx] = static_cast<uint8_t>(u);
        row[2 * cx + 1] = static_cast<uint8_t>(v);
    }
}

void PlanarSurfaceDouble::Fill(UINT slice, uint16_t y, uint16_t u, uint16_t v) {
    for (UINT row = 0; row < m_desc.Height; ++row)
        for (UINT x = 0; x < m_desc.Width; ++x) SetLuma(slice, x, row, y);
    for (UINT row = 0; row < m_desc.Height / 2; ++row)
        for (UINT x = 0; x < m_desc.Width / 2; ++x) SetChroma(slice, x, row, u, v);
    // One upload after both loops spares an upload per sample.
    Changed(slice);
}

HRESULT PlanarSurfaceDouble::MakePlanes() {
    // The planes are made once and reused by later views; content changes reach them through
    // Changed.
    if (m_lumaPlane && m_chromaPlane) return S_OK;
    CD3D11_TEXTURE2D_DESC luma(TenBit() ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM, m_desc.Width, m_desc.Height, 1, 1,
                               D3D11_BIND_SHADER_RESOURCE);
    CD3D11_TEXTURE2D_DESC chroma(TenBit() ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM, m_desc.Width / 2,
                                 m_desc.Height / 2, 1, 1, D3D11_BIND_SHADER_RESOURCE);
    HRESULT hr = m_device->CreateTexture2D(&luma, nullptr, m_lumaPlane.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = m_device->CreateTexture2D(&chroma, nullptr, m_chromaPlane.ReleaseAndGetAddressOf());
    // If either texture fails, both are dropped. Changed tests only the luma plane before it uses
    // both, so one must not exist without the other.
    if (FAILED(hr)) {
        m_lumaPlane = nullptr;
        m_chromaPlane = nullptr;
        return hr;
    }
    // The new textures have no content yet, so bytes written before the first view are uploaded
    // now.
    Changed(0);
    return S_OK;
}

void PlanarSurfaceDouble::Changed(UINT slice) {
    // Only slice 0 has plane textures, and before the first view there is nothing to update.
    // MakePlanes uploads the current bytes later.
    if (slice != 0 || !m_lumaPlane) return;
    OrvaMediaAPI::Impl::ComPtr<ID3D11DeviceContext> context;
    m_device->GetImmediateContext(context.GetAddressOf());
    context->UpdateSubresource(m_lumaPlane.Get(), 0, nullptr, Slice(0), m_pitch, 0);
    // Chroma starts right after Height luma rows: a pitch of 256 and a height of 64 give an offset
    // of 16384 bytes.
    context->UpdateSubresource(m_chromaPlane.Get(), 0, nullptr, Slice(0) + static_cast<size_t>(m_pitch) * m_desc.Height,
                               m_pitch, 0);
}

HRESULT PlanarSurfaceDouble::PlaneView(const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** view) {
    // What a driver refuses: no description, a surface not bound for
    // sampling, mips the surface does not have, a plane format of the other
    // bit depth. Only 2D views (of slice 0) are modelled.
    if (!desc || !(m_desc.BindFlags & D3D11_BIND_SHADER_RESOURCE) || desc->ViewDimension != D3D11_SRV_DIMENSION_TEXTURE2D)
        return E_INVALIDARG;
    // UINT(-1) asks for all mips from the most detailed one on. With a single mip, counts of 1 and
    // -1 pass at mip 0, while 0 and 2 are refused.
    const UINT mips = desc->Texture2D.MipLevels;
    if (desc->Texture2D.MostDetailedMip >= m_desc.MipLevels ||
        (mips != UINT(-1) && (mips == 0 || desc->Texture2D.MostDetailedMip + mips > m_desc.MipLevels)))
        return E_INVALIDARG;
    const DXGI_FORMAT lumaFormat = TenBit() ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM;
    const DXGI_FORMAT chromaFormat = TenBit() ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM;
    if (desc->Format != lumaFormat && desc->Format != chromaFormat) return E_INVALIDARG;
    const HRESULT hr = MakePlanes();
    if (FAILED(hr)) return hr;
    // The format alone selects the plane: one channel means luma, two mean chroma.
    ID3D11Texture2D* plane = desc->Format == lumaFormat ? m_lumaPlane.Get() : m_chromaPlane.Get();
    // The view covers mip 0 whatever valid range was asked for, because the plane textures have a
    // single mip.
    CD3D11_SHADER_RESOURCE_VIEW_DESC planeDesc(D3D11_SRV_DIMENSION_TEXTURE2D, desc->Format, 0, 1);
    return m_device->CreateShaderResourceView(plane, &planeDesc, view);
}

}  // namespace OrvaTest
