// One platform call refused for a test: the Nth call of a patched table slot
// returns E_INVALIDARG, every other call goes to the original. RefuseCalls
// refuses every call of the slot, with a given result, while its action runs.
//
//   RefuseCall(device, Slots::Device::kCreateTexture2D, &RefusingCreateTexture2D, 2, [&] { ... });
//   RefuseCalls(swapChain, Slots::Dxgi::kSwapChainResizeBuffers, &RefusingResizeBuffers,
//               DXGI_ERROR_INVALID_CALL, [&] { ... });
#pragma once

#include <d3d11.h>
#include <dxgi.h>

#include <cstddef>

#include "tests/support/VtablePatch.h"

namespace OrvaTest {

inline constexpr HRESULT kRefused = E_INVALIDARG;  // -2147024809, 0x80070057

struct RefusedCallState {
    int calls = 0;
    int refusedCall = 0;  // 1-based; 0: none; -1: every call
    VtablePatch* patch = nullptr;
    HRESULT result = kRefused;
};
inline RefusedCallState g_refusedCall;

template <class Fn, class... Args>
HRESULT RefuseOrForward(Args... args) {
    ++g_refusedCall.calls;
    if (g_refusedCall.refusedCall < 0 || g_refusedCall.calls == g_refusedCall.refusedCall) return g_refusedCall.result;
    return g_refusedCall.patch->OriginalAs<Fn>()(args...);
}

// Runs `action` with call `refusedCall` of `slot` of `object`'s table
// answered `result`.
template <class Replacement, class Action>
void RefuseCall(void* object, size_t slot, Replacement replacement, int refusedCall, HRESULT result, Action action) {
    VtablePatch patch(object, slot, reinterpret_cast<void*>(replacement));
    g_refusedCall = RefusedCallState{0, refusedCall, &patch, result};
    action();
    g_refusedCall = RefusedCallState{};
}

template <class Replacement, class Action>
void RefuseCall(void* object, size_t slot, Replacement replacement, int refusedCall, Action action) {
    RefuseCall(object, slot, replacement, refusedCall, kRefused, action);
}

// Runs `action` with every call of `slot` answered `result`; returns how
// many calls were refused.
template <class Replacement, class Action>
int RefuseCalls(void* object, size_t slot, Replacement replacement, HRESULT result, Action action) {
    VtablePatch patch(object, slot, reinterpret_cast<void*>(replacement));
    g_refusedCall = RefusedCallState{0, -1, &patch, result};
    action();
    const int refused = g_refusedCall.calls;
    g_refusedCall = RefusedCallState{};
    return refused;
}

// Replacements for the slots the tests refuse.
inline HRESULT STDMETHODCALLTYPE RefusingCreateBuffer(ID3D11Device* d, const D3D11_BUFFER_DESC* a,
                                                      const D3D11_SUBRESOURCE_DATA* b, ID3D11Buffer** c) {
    return RefuseOrForward<decltype(&RefusingCreateBuffer)>(d, a, b, c);
}
inline HRESULT STDMETHODCALLTYPE RefusingCreateTexture2D(ID3D11Device* d, const D3D11_TEXTURE2D_DESC* a,
                                                         const D3D11_SUBRESOURCE_DATA* b, ID3D11Texture2D** c) {
    return RefuseOrForward<decltype(&RefusingCreateTexture2D)>(d, a, b, c);
}
inline HRESULT STDMETHODCALLTYPE RefusingCreateShaderView(ID3D11Device* d, ID3D11Resource* a,
                                                          const D3D11_SHADER_RESOURCE_VIEW_DESC* b,
                                                          ID3D11ShaderResourceView** c) {
    return RefuseOrForward<decltype(&RefusingCreateShaderView)>(d, a, b, c);
}
inline HRESULT STDMETHODCALLTYPE RefusingCreateTargetView(ID3D11Device* d, ID3D11Resource* a,
                                                          const D3D11_RENDER_TARGET_VIEW_DESC* b,
                                                          ID3D11RenderTargetView** c) {
    return RefuseOrForward<decltype(&RefusingCreateTargetView)>(d, a, b, c);
}
inline HRESULT STDMETHODCALLTYPE RefusingCreateInputLayout(ID3D11Device* d, const D3D11_INPUT_ELEMENT_DESC* a, UINT b,
                                                           const void* c, SIZE_T e, ID3D11InputLayout** f) {
    return RefuseOrForward<decltype(&RefusingCreateInputLayout)>(d, a, b, c, e, f);
}
inline HRESULT STDMETHODCALLTYPE RefusingCreateVertexShader(ID3D11Device* d, const void* a, SIZE_T b,
                                                            ID3D11ClassLinkage* c, ID3D11VertexShader** e) {
    return RefuseOrForward<decltype(&RefusingCreateVertexShader)>(d, a, b, c, e);
}
inline HRESULT STDMETHODCALLTYPE RefusingCreatePixelShader(ID3D11Device* d, const void* a, SIZE_T b,
                                                           ID3D11ClassLinkage* c, ID3D11PixelShader** e) {
    return RefuseOrForward<decltype(&RefusingCreatePixelShader)>(d, a, b, c, e);
}
inline HRESULT STDMETHODCALLTYPE RefusingCreateBlendState(ID3D11Device* d, const D3D11_BLEND_DESC* a,
                                                          ID3D11BlendState** b) {
    return RefuseOrForward<decltype(&RefusingCreateBlendState)>(d, a, b);
}
inline HRESULT STDMETHODCALLTYPE RefusingResizeBuffers(IDXGISwapChain* s, UINT a, UINT b, UINT c, DXGI_FORMAT e,
                                                       UINT f) {
    return RefuseOrForward<decltype(&RefusingResizeBuffers)>(s, a, b, c, e, f);
}
inline HRESULT STDMETHODCALLTYPE RefusingMap(ID3D11DeviceContext* d, ID3D11Resource* a, UINT b, D3D11_MAP c, UINT e,
                                             D3D11_MAPPED_SUBRESOURCE* f) {
    return RefuseOrForward<decltype(&RefusingMap)>(d, a, b, c, e, f);
}

}  // namespace OrvaTest
