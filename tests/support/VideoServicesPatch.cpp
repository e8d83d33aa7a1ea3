/*
 * Swaps entries in the method tables of Direct3D 11 devices and immediate contexts for static
 * hooks, so calls that code under test makes on its own devices land here. Each hook finds the one
 * active patch through a global, decides whether the call concerns a video interface or a planar
 * surface, and otherwise forwards it to the saved original entry. Planar calls run on CPU memory,
 * take their outcome from the test's result queues where one exists, and leave counts and records
 * behind. The global must be set before the first slot is replaced and cleared only after the last
 * is restored.
 */
#include "tests/support/VideoServicesPatch.h"

#include <algorithm>
#include <cstring>

#include "tests/support/ComSlots.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

namespace {
// The hooks are plain functions with no room for a patch pointer, so they reach their state
// through this. They dereference it unchecked, hence it must be non-null for as long as a slot is
// replaced.
VideoServicesPatch* g_active = nullptr;

// Takes one scripted result per call, successes included. To fail only the second creation a test
// queues S_OK, then E_FAIL; the third call finds the queue empty and succeeds.
HRESULT NextResult(std::deque<HRESULT>& results) {
    if (results.empty()) return S_OK;
    const HRESULT hr = results.front();
    results.pop_front();
    return hr;
}

// The slice a subresource index names, or false when there is none.
bool SliceOf(const PlanarSurfaceDouble& surface, UINT subresource, UINT* slice) {
    // Direct3D numbers subresources as mip + slice * mips. The lower bound of 1 keeps the division
    // below from dividing by zero.
    const UINT mips = std::max(1u, surface.Desc().MipLevels);
    // Only the top mip of a slice is accepted. With one mip level and ArraySize 4, index 3 gives
    // slice 3 and index 4 is refused; `slice` is left unwritten on refusal.
    if (subresource % mips != 0 || subresource / mips >= surface.Desc().ArraySize) return false;
    *slice = subresource / mips;
    return true;
}
}  // namespace

// A friend of VideoServicesPatch, so the hooks can use its private members. Each alias must match
// the signature of the table entry it stands for, with the object pointer as an explicit first
// argument, because originals are called through it.
struct VideoServicesHooks {
    using DeviceQuery = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, REFIID, void**);
    using CreateTexture = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*,
                                                      const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D**);
    using CreateView = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, ID3D11Resource*,
                                                   const D3D11_SHADER_RESOURCE_VIEW_DESC*, ID3D11ShaderResourceView**);
    using ContextQuery = HRESULT(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, REFIID, void**);
    using Map = HRESULT(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP, UINT,
                                            D3D11_MAPPED_SUBRESOURCE*);
    using Unmap = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT);
    using CopyRegion = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT, UINT, UINT, UINT,
                                                ID3D11Resource*, UINT, const D3D11_BOX*);
    using CopyResource = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, ID3D11Resource*);

    static HRESULT STDMETHODCALLTYPE QueryDevice(ID3D11Device* self, REFIID iid, void** object) {
        VideoServicesPatch& p = *g_active;
        if (object && IsEqualIID(iid, __uuidof(ID3D11VideoDevice))) {
            // Both the double and the switch are read at query time, so a test can turn the
            // interface off midway; pointers already handed out stay valid.
            if (p.m_video && p.m_answerDevice) return p.m_video->QueryInterface(iid, object);
            // Refused here, not by the platform: a platform with video
            // services would hand out its own device beside our surfaces.
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Goes through the saved entry, since calling self->QueryInterface would land in this hook
        // again without end. A null `object` also takes this path.
        return p.m_deviceQuery->OriginalAs<DeviceQuery>()(self, iid, object);
    }

    static HRESULT STDMETHODCALLTYPE QueryContext(ID3D11DeviceContext* self, REFIID iid, void** object) {
        VideoServicesPatch& p = *g_active;
        if (object && IsEqualIID(iid, __uuidof(ID3D11VideoContext))) {
            if (p.m_video && p.m_answerContext) return p.m_video->VideoContext().QueryInterface(iid, object);
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return p.m_contextQuery->OriginalAs<ContextQuery>()(self, iid, object);
    }

    static HRESULT STDMETHODCALLTYPE CreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                                     const D3D11_SUBRESOURCE_DATA* initial, ID3D11Texture2D** texture) {
        VideoServicesPatch& p = *g_active;
        // A null description cannot be classified, so the real device gets to judge it.
        if (!desc || !PlanarSurfaceDouble::IsPlanarFormat(desc->Format))
            return p.m_createTexture->OriginalAs<CreateTexture>()(self, desc, initial, texture);
        if (!texture) return E_INVALIDARG;
        *texture = nullptr;
        // The scripted result is taken before the description is checked, so a creation refused
        // below still uses one up. A scripted success does not override those checks.
        const HRESULT hr = NextResult(p.surfaceResults);
        if (FAILED(hr)) return hr;
        // What drivers refuse for 4:2:0 surfaces: no area, odd sizes, mips
        // (MipLevels 0 asks for the whole chain, which an even-sized surface
        // has more than one level of).
        if (desc->Width == 0 || desc->Height == 0 || (desc->Width & 1) || (desc->Height & 1) || desc->MipLevels != 1 ||
            desc->ArraySize == 0 || desc->SampleDesc.Count != 1)
            return E_INVALIDARG;
        *texture = new PlanarSurfaceDouble(self, *desc, initial);
        // Counts only surfaces really made, not refused or scripted failures.
        ++p.surfacesCreated;
        return S_OK;
    }

    static HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Device* self, ID3D11Resource* resource,
                                                              const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                              ID3D11ShaderResourceView** view) {
        VideoServicesPatch& p = *g_active;
        PlanarSurfaceDouble* surface = PlanarSurfaceDouble::From(resource);
        if (!surface) return p.m_createView->OriginalAs<CreateView>()(self, resource, desc, view);
        if (!view) return E_INVALIDARG;
        *view = nullptr;
        HRESULT hr = NextResult(p.planeViewResults);
        // A scripted success only lets the request through; the surface still judges the
        // description and its verdict is what the caller gets.
        if (SUCCEEDED(hr)) hr = surface->PlaneView(desc, view);
        if (SUCCEEDED(hr)) ++p.planeViewsCreated;
        return hr;
    }

    static HRESULT STDMETHODCALLTYPE MapResource(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource,
                                                 D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
        VideoServicesPatch& p = *g_active;
        PlanarSurfaceDouble* surface = PlanarSurfaceDouble::From(resource);
        if (!surface) return p.m_map->OriginalAs<Map>()(self, resource, subresource, type, flags, mapped);
        UINT slice = 0;
        // Surfaces made without CPU access cannot be mapped. Unlike in CreateTexture2D, bad
        // arguments are refused before a scripted result is taken, so they leave the queue as it
        // was.
        if (!mapped || !surface->Desc().CPUAccessFlags || !SliceOf(*surface, subresource, &slice)) return E_INVALIDARG;
        const HRESULT hr = NextResult(p.mapResults);
        if (FAILED(hr)) return hr;
        // The caller gets the surface's own memory, not a staging copy, so writes take effect at
        // once. Luma rows come first, and chroma starts Desc().Height rows of RowPitch further on.
        mapped->pData = surface->Slice(slice);
        mapped->RowPitch = surface->Pitch();
        mapped->DepthPitch = static_cast<UINT>(surface->SliceSize());
        return S_OK;
    }

    static void STDMETHODCALLTYPE UnmapResource(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource) {
        VideoServicesPatch& p = *g_active;
        PlanarSurfaceDouble* surface = PlanarSurfaceDouble::From(resource);
        if (!surface) return p.m_unmap->OriginalAs<Unmap>()(self, resource, subresource);
        UINT slice = 0;
        // Unmap is where CPU writes are complete, so the slice is reported as changed here. The
        // call has no return value, so a bad index is simply ignored.
        if (SliceOf(*surface, subresource, &slice)) surface->Changed(slice);
    }

    static void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11DeviceContext* self, ID3D11Resource* destination,
                                                        UINT destinationSubresource, UINT x, UINT y, UINT z,
                                                        ID3D11Resource* source, UINT sourceSubresource,
                                                        const D3D11_BOX* box) {
        VideoServicesPatch& p = *g_active;
        PlanarSurfaceDouble* to = PlanarSurfaceDouble::From(destination);
        PlanarSurfaceDouble* from = PlanarSurfaceDouble::From(source);
        if (!to && !from)
            return p.m_copyRegion->OriginalAs<CopyRegion>()(self, destination, destinationSubresource, x, y, z, source,
                                                            sourceSubresource, box);
        // Recorded before validation, so rejected and empty copies appear too. A real texture on
        // one side shows as a null surface; copies between two real textures were forwarded above
        // and are not recorded.
        p.copies.push_back({from, sourceSubresource, to, destinationSubresource, box != nullptr, box ? *box : D3D11_BOX{},
                            x, y});
        UINT fromSlice = 0, toSlice = 0;
        // The null tests must come first, as the later terms dereference both surfaces. Formats
        // must match because rows are copied as raw bytes without conversion.
        if (!to || !from || to->Desc().Format != from->Desc().Format || !SliceOf(*from, sourceSubresource, &fromSlice) ||
            !SliceOf(*to, destinationSubresource, &toSlice)) {
            ++p.rejectedCopies;
            return;
        }
        // Without a box the whole source slice is meant, one texel deep.
        D3D11_BOX region = box ? *box : D3D11_BOX{0, 0, 0, from->Desc().Width, from->Desc().Height, 1};
        // Empty in any of its three dimensions: nothing to do.
        if (region.left >= region.right || region.top >= region.bottom || region.front >= region.back) return;
        // Cannot wrap below zero: the test above has already returned for reversed or empty edges.
        const UINT width = region.right - region.left;
        const UINT height = region.bottom - region.top;
        // Nothing is clipped; one pixel too many drops the whole copy. A 64 wide source copied to
        // x = 16 of a 64 wide target needs 80 columns and is rejected. This check is what keeps
        // the memcpy calls below inside both slices.
        if (region.right > from->Desc().Width || region.bottom > from->Desc().Height || region.back > 1 ||
            x + width > to->Desc().Width || y + height > to->Desc().Height || z != 0) {
            ++p.rejectedCopies;
            return;
        }
        // Samples of a ten-bit surface fill two bytes each, otherwise one.
        const UINT bytes = from->TenBit() ? 2 : 1;
        // For a 16 x 8 region going to x = 4, y = 2 of a 64 x 32 eight-bit surface, luma fills 8
        // rows of 16 bytes from row 2, byte 4. Chroma then fills 4 rows from row 32 + 1 = 33, also
        // at byte 4, since an interleaved pair serves two pixels and so takes as many bytes per
        // row as luma.
        for (UINT row = 0; row < height; ++row)
            std::memcpy(to->Slice(toSlice) + static_cast<size_t>(y + row) * to->Pitch() + x * bytes,
                        from->Slice(fromSlice) + static_cast<size_t>(region.top + row) * from->Pitch() + region.left * bytes,
                        static_cast<size_t>(width) * bytes);
        // Chroma rows follow the luma rows; a chroma sample spans 2 x 2 pixels.
        for (UINT row = 0; row < height / 2; ++row)
            std::memcpy(to->Slice(toSlice) + static_cast<size_t>(to->Desc().Height + y / 2 + row) * to->Pitch() +
                            (x / 2) * 2 * bytes,
                        from->Slice(fromSlice) +
                            static_cast<size_t>(from->Desc().Height + region.top / 2 + row) * from->Pitch() +
                            (region.left / 2) * 2 * bytes,
                        static_cast<size_t>(width / 2) * 2 * bytes);
        // Reported once, after both planes are written, so the surface never announces a
        // half-copied slice.
        to->Changed(toSlice);
    }

    static void STDMETHODCALLTYPE CopyWholeResource(ID3D11DeviceContext* self, ID3D11Resource* destination,
                                                    ID3D11Resource* source) {
        VideoServicesPatch& p = *g_active;
        PlanarSurfaceDouble* to = PlanarSurfaceDouble::From(destination);
        PlanarSurfaceDouble* from = PlanarSurfaceDouble::From(source);
        if (!to && !from) return p.m_copyResource->OriginalAs<CopyResource>()(self, destination, source);
        // Every slice is copied whole, so format, size and slice count must all agree. Mip counts
        // need no test because CreateTexture2D accepts only one level.
        if (!to || !from || to->Desc().Format != from->Desc().Format || to->Desc().Width != from->Desc().Width ||
            to->Desc().Height != from->Desc().Height || to->Desc().ArraySize != from->Desc().ArraySize) {
            ++p.rejectedCopies;
            return;
        }
        for (UINT slice = 0; slice < to->Desc().ArraySize; ++slice) {
            // One size serves both sides, which relies on surfaces of equal format and dimensions
            // having the same pitch and layout.
            std::memcpy(to->Slice(slice), from->Slice(slice), to->SliceSize());
            to->Changed(slice);
        }
    }
};


// The device and context made here serve to reach the shared method tables. The creation result is
// not kept: on failure Ready() is false, nothing is patched and the global stays untouched, so a
// test should ask Ready() first.
VideoServicesPatch::VideoServicesPatch(VideoDeviceDouble* video) : m_video(video) {
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                      m_device.GetAddressOf(), nullptr, m_context.GetAddressOf());
    if (!Ready()) return;
    // Set before the first slot changes, as a hook may be entered as soon as it is installed.
    g_active = this;
    using H = VideoServicesHooks;
    // The parameter is `auto` because each hook has its own function type; the cast erases it, so
    // nothing but the slot constant ties a hook to the right entry.
    auto patch = [](void* object, size_t slot, auto function) {
        return std::make_unique<VtablePatch>(object, slot, reinterpret_cast<void*>(function));
    };
    m_deviceQuery = patch(m_device.Get(), Slots::kQueryInterface, &H::QueryDevice);
    m_createTexture = patch(m_device.Get(), Slots::Device::kCreateTexture2D, &H::CreateTexture2D);
    m_createView = patch(m_device.Get(), Slots::Device::kCreateShaderResourceView, &H::CreateShaderResourceView);
    // The same slot number as for the device, since IUnknown opens every COM table, but applied to
    // the context's own table.
    m_contextQuery = patch(m_context.Get(), Slots::kQueryInterface, &H::QueryContext);
    m_map = patch(m_context.Get(), Slots::Context::kMap, &H::MapResource);
    m_unmap = patch(m_context.Get(), Slots::Context::kUnmap, &H::UnmapResource);
    m_copyRegion = patch(m_context.Get(), Slots::Context::kCopySubresourceRegion, &H::CopySubresourceRegion);
    m_copyResource = patch(m_context.Get(), Slots::Context::kCopyResource, &H::CopyWholeResource);
}

VideoServicesPatch::~VideoServicesPatch() {
    // Slots are restored explicitly, in reverse order of patching, rather than left to member
    // destruction, which would run only after the global is cleared below.
    m_copyResource.reset();
    m_copyRegion.reset();
    m_unmap.reset();
    m_map.reset();
    m_contextQuery.reset();
    m_createView.reset();
    m_createTexture.reset();
    m_deviceQuery.reset();
    // A patch that never became ready was not the active one and must not clear another's entry.
    if (g_active == this) g_active = nullptr;
}

}  // namespace OrvaTest
