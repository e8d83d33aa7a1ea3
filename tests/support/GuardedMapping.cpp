/*
 * Intercepts Map and Unmap in a context's function table. Map lets the driver map first, then
 * swaps the returned pointer for a GuardedBuffer filled with the driver's bytes; Unmap copies the
 * rows back, drops the buffer and calls the driver. Both find their state through one static
 * pointer, and one buffer is held at a time, so redirected mappings must not overlap.
 */
#include "tests/support/ComSlots.h"
#include "tests/support/GuardedMapping.h"

#include <cstring>

#include "frame/ComPtr.h"

namespace OrvaTest {

namespace {
// Slots of ID3D11DeviceContext after IUnknown and ID3D11DeviceChild.
using MapFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP, UINT,
                                          D3D11_MAPPED_SUBRESOURCE*);
using UnmapFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT);
}  // namespace

// The replacements are static functions that receive only the context, so they reach the object
// through this pointer. That allows one GuardedMapping to be alive at a time.
GuardedMapping* GuardedMapping::s_active = nullptr;

GuardedMapping::GuardedMapping(ID3D11DeviceContext* context, UINT extraRowPitch)
    : m_map(context, OrvaTest::Slots::Context::kMap, reinterpret_cast<void*>(&GuardedMapping::Map)),
      m_unmap(context, OrvaTest::Slots::Context::kUnmap, reinterpret_cast<void*>(&GuardedMapping::Unmap)),
      m_extraRowPitch(extraRowPitch) {
    s_active = this;
}

GuardedMapping::~GuardedMapping() { s_active = nullptr; }

HRESULT GuardedMapping::Map(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource, D3D11_MAP type,
                            UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
    GuardedMapping* active = s_active;
    HRESULT hr = active->m_map.OriginalAs<MapFn>()(self, resource, subresource, type, flags, mapped);
    // Only these two types are redirected. Read mappings, D3D11_MAP_WRITE_NO_OVERWRITE and
    // failures go back to the caller as the driver left them, as do resources that are not 2D
    // textures.
    if (FAILED(hr) || (type != D3D11_MAP_WRITE && type != D3D11_MAP_WRITE_DISCARD)) return hr;
    OrvaMediaAPI::Impl::ComPtr<ID3D11Texture2D> texture;
    if (FAILED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()))))
        return hr;
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    // Exactly the rows the texture has: the last row's padding is inside.
    const UINT pitch = mapped->RowPitch + active->m_extraRowPitch;
    active->m_rows = desc.Height;
    // With a driver pitch of 256, 64 extra bytes and 10 rows, the pitch is 320 and the buffer
    // takes 3200 bytes.
    active->m_buffer = std::make_unique<GuardedBuffer>(static_cast<size_t>(pitch) * desc.Height);
    active->m_real = mapped->pData;
    active->m_rowPitch = mapped->RowPitch;
    std::memset(active->m_buffer->Data(), 0xCD, active->m_buffer->Size());
    // Unmap copies back full rows, so bytes the caller leaves alone must already hold what the
    // driver's memory held.
    for (size_t row = 0; row < active->m_rows; ++row)
        std::memcpy(active->m_buffer->Data() + row * pitch, static_cast<uint8_t*>(mapped->pData) + row * mapped->RowPitch,
                    mapped->RowPitch);
    mapped->pData = active->m_buffer->Data();
    mapped->RowPitch = pitch;
    mapped->DepthPitch = pitch * desc.Height;
    ++active->m_redirected;
    return hr;
}

void GuardedMapping::Unmap(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource) {
    GuardedMapping* active = s_active;
    if (active->m_buffer) {
        // The canary disappears with the buffer, so it is checked first. One damaged mapping keeps
        // the flag false for the life of the object.
        if (!active->m_buffer->FrontIntact()) active->m_frontIntact = false;
        const size_t pitch = active->m_rowPitch + active->m_extraRowPitch;
        // Each row steps by the longer pitch in the buffer but copies only the driver's pitch,
        // which drops the extra bytes.
        for (size_t row = 0; row < active->m_rows; ++row)
            std::memcpy(static_cast<uint8_t*>(active->m_real) + row * active->m_rowPitch,
                        active->m_buffer->Data() + row * pitch, active->m_rowPitch);
        // An empty pointer tells the next Unmap that its mapping was not redirected. The driver's
        // Unmap comes last because m_real is valid only until then.
        active->m_buffer.reset();
    }
    active->m_unmap.OriginalAs<UnmapFn>()(self, resource, subresource);
}

}  // namespace OrvaTest
