/*
 * Swaps four creation entries of the device's vtable for functions that add to one of two totals
 * and then forward the call to the entry they replaced. The replacements have no counter instance
 * to reach, so the totals and the replaced pointers are file-level state, and the accessors are
 * static.
 */
#include "bench/ObjectCounter.h"

#include <atomic>

#include "tests/support/ComSlots.h"
#include "tests/support/VtablePatch.h"

namespace OrvaBench {

namespace {

namespace Slots = OrvaTest::Slots::Device;

// Atomic because a D3D11 device may be asked to create objects from several threads at once.
std::atomic<int> g_textures{0};
std::atomic<int> g_made{0};
// Indexed as the constructor's slot table: 0 texture, 1 buffer, 2 source view, 3 target view. The
// number each replacement passes to Original must match.
void* g_original[4] = {};

// F must be the replaced method's exact signature; each caller passes its own type, which has the
// same parameters and calling convention.
template <class F>
F Original(int i) {
    return reinterpret_cast<F>(g_original[i]);
}

HRESULT STDMETHODCALLTYPE CountedTexture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC* desc,
                                         const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    // Counted before forwarding, so a creation that fails counts too.
    ++g_textures;
    return Original<decltype(&CountedTexture)>(0)(device, desc, data, texture);
}

HRESULT STDMETHODCALLTYPE CountedBuffer(ID3D11Device* device, const D3D11_BUFFER_DESC* desc,
                                        const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer) {
    ++g_made;
    return Original<decltype(&CountedBuffer)>(1)(device, desc, data, buffer);
}

HRESULT STDMETHODCALLTYPE CountedSourceView(ID3D11Device* device, ID3D11Resource* resource,
                                            const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                            ID3D11ShaderResourceView** view) {
    ++g_made;
    return Original<decltype(&CountedSourceView)>(2)(device, resource, desc, view);
}

HRESULT STDMETHODCALLTYPE CountedTargetView(ID3D11Device* device, ID3D11Resource* resource,
                                            const D3D11_RENDER_TARGET_VIEW_DESC* desc, ID3D11RenderTargetView** view) {
    ++g_made;
    return Original<decltype(&CountedTargetView)>(3)(device, resource, desc, view);
}

}  // namespace

ObjectCounter::ObjectCounter(ID3D11Device* device) {
    const struct {
        size_t slot;
        void* counted;
    } slots[4] = {
        {Slots::kCreateTexture2D, reinterpret_cast<void*>(&CountedTexture)},
        {Slots::kCreateBuffer, reinterpret_cast<void*>(&CountedBuffer)},
        {Slots::kCreateShaderResourceView, reinterpret_cast<void*>(&CountedSourceView)},
        {Slots::kCreateRenderTargetView, reinterpret_cast<void*>(&CountedTargetView)},
    };
    for (int i = 0; i < 4; ++i) {
        m_patches[i] = std::make_unique<OrvaTest::VtablePatch>(device, slots[i].slot, slots[i].counted);
        g_original[i] = m_patches[i]->Original();
    }
    // The totals outlive any one counter, so each new one starts them again from zero.
    Reset();
}

// Defined here, where VtablePatch is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
ObjectCounter::~ObjectCounter() = default;

int ObjectCounter::Textures() { return g_textures.load(); }

int ObjectCounter::ViewsAndBuffers() { return g_made.load(); }

void ObjectCounter::Reset() {
    g_textures = 0;
    g_made = 0;
}

}  // namespace OrvaBench
