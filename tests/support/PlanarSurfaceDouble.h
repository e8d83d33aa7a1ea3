// A stand-in for the NV12 and P010 textures Wine's Direct3D cannot make.
// Each array slice holds its planes in memory the way a driver maps them: the
// luma rows, then the interleaved chroma rows (U, V pairs), one row pitch.
// P010 samples are 16-bit with the 10-bit code in the upper bits. Shader
// views of a surface show real R8/R8G8 (R16/R16G16) textures that follow
// every write to slice 0. Surfaces are made by the CreateTexture2D that
// VideoServicesPatch puts in place; the tests reach them with From().
#pragma once

#include <d3d11.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "frame/ComPtr.h"

namespace OrvaTest {

class PlanarSurfaceDouble final : public ID3D11Texture2D {
public:
    static bool IsPlanarFormat(DXGI_FORMAT format) { return format == DXGI_FORMAT_NV12 || format == DXGI_FORMAT_P010; }
    // The surface behind `resource`, or null when it is a real resource. No
    // reference is added.
    static PlanarSurfaceDouble* From(IUnknown* resource);
    // Surfaces alive in the process.
    static long Live();

    // Made with one reference. The row pitch is padded to 64 bytes, as
    // drivers pad theirs.
    PlanarSurfaceDouble(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial);
    PlanarSurfaceDouble(const PlanarSurfaceDouble&) = delete;
    PlanarSurfaceDouble& operator=(const PlanarSurfaceDouble&) = delete;

    const D3D11_TEXTURE2D_DESC& Desc() const { return m_desc; }
    bool TenBit() const { return m_desc.Format == DXGI_FORMAT_P010; }
    UINT Pitch() const { return m_pitch; }
    size_t SliceSize() const { return static_cast<size_t>(m_pitch) * (m_desc.Height + m_desc.Height / 2); }
    uint8_t* Slice(UINT slice) { return m_slices[slice].data(); }

    // Samples as stored: 8-bit codes for NV12, 16-bit containers for P010.
    uint16_t Luma(UINT slice, UINT x, UINT y) const;
    void SetLuma(UINT slice, UINT x, UINT y, uint16_t value);
    // (cx, cy) in the half-size chroma plane; first U, then V.
    uint16_t Chroma(UINT slice, UINT cx, UINT cy, int component) const;
    void SetChroma(UINT slice, UINT cx, UINT cy, uint16_t u, uint16_t v);
    // Every luma sample `y`, every chroma pair (u, v).
    void Fill(UINT slice, uint16_t y, uint16_t u, uint16_t v);

    // Call after the bytes of `slice` changed, so shader views see it.
    void Changed(UINT slice);
    // A view of the luma (R8/R16) or chroma (R8G8/R16G16) plane of slice 0.
    HRESULT PlaneView(const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** view);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override;
    // ID3D11DeviceChild
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return DXGI_ERROR_NOT_FOUND; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return S_OK; }
    // ID3D11Resource
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* dimension) override {
        *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    }
    void STDMETHODCALLTYPE SetEvictionPriority(UINT) override {}
    UINT STDMETHODCALLTYPE GetEvictionPriority() override { return 0; }
    // ID3D11Texture2D
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = m_desc; }

private:
    ~PlanarSurfaceDouble();
    HRESULT MakePlanes();

    std::atomic<ULONG> m_references{1};
    OrvaMediaAPI::Impl::ComPtr<ID3D11Device> m_device;
    D3D11_TEXTURE2D_DESC m_desc;
    UINT m_pitch;
    std::vector<std::vector<uint8_t>> m_slices;
    OrvaMediaAPI::Impl::ComPtr<ID3D11Texture2D> m_lumaPlane;
    OrvaMediaAPI::Impl::ComPtr<ID3D11Texture2D> m_chromaPlane;
};

}  // namespace OrvaTest
