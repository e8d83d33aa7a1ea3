// Hands every write mapping of one context out in a guarded buffer instead of
// the driver's memory, and copies it through on Unmap. A write past the end
// of the mapped texture faults; one before its start is reported. With
// `extraRowPitch` the rows handed out are that much longer than the driver's,
// as drivers that align rows to large boundaries give them.
#pragma once

#include <d3d11.h>

#include <memory>

#include "tests/support/GuardedBuffer.h"
#include "tests/support/VtablePatch.h"

namespace OrvaTest {

class GuardedMapping {
public:
    explicit GuardedMapping(ID3D11DeviceContext* context, UINT extraRowPitch = 0);
    GuardedMapping(const GuardedMapping&) = delete;
    GuardedMapping& operator=(const GuardedMapping&) = delete;
    ~GuardedMapping();

    int Redirected() const { return m_redirected; }
    bool FrontIntact() const { return m_frontIntact; }
    // Row pitch the driver reported for the last mapping.
    UINT RowPitch() const { return m_rowPitch; }

private:
    static HRESULT STDMETHODCALLTYPE Map(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource,
                                         D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped);
    static void STDMETHODCALLTYPE Unmap(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource);

    static GuardedMapping* s_active;

    VtablePatch m_map;
    VtablePatch m_unmap;
    std::unique_ptr<GuardedBuffer> m_buffer;
    void* m_real = nullptr;
    UINT m_extraRowPitch = 0;
    size_t m_rows = 0;
    int m_redirected = 0;
    UINT m_rowPitch = 0;
    bool m_frontIntact = true;
};

}  // namespace OrvaTest
