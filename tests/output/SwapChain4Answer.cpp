/*
 * Diverts the QueryInterface slot of the swap chain table: a request for IDXGISwapChain3 or 4 gets
 * a new ForwardingSwapChain4 around the real chain, and other requests go to the original
 * function. The hook is a plain function without state, so the script and the original pointer
 * reach it through file-level variables, which allow one SwapChain4Answer at a time.
 */
#include "tests/support/ComSlots.h"
#include "tests/output/SwapChain4Answer.h"

namespace OrvaTest {

namespace {

SwapChainScript* g_script = nullptr;
ForwardingSwapChain4::QueryFunction g_originalQuery = nullptr;

HRESULT STDMETHODCALLTYPE AnsweringQuery(IUnknown* self, REFIID iid, void** object) {
    if (g_script && object && (iid == __uuidof(IDXGISwapChain4) || iid == __uuidof(IDXGISwapChain3))) {
        ComPtr<IDXGISwapChain1> real;
        // Goes through the saved function, so this inner query does not enter the hook again.
        HRESULT hr = g_originalQuery(self, __uuidof(IDXGISwapChain1), reinterpret_cast<void**>(real.GetAddressOf()));
        if (FAILED(hr)) return hr;
        auto* answer = new ForwardingSwapChain4(real.Get(), g_originalQuery, g_script);
        *object = static_cast<IDXGISwapChain4*>(answer);
        return S_OK;
    }
    return g_originalQuery(self, iid, object);
}

}  // namespace

SwapChain4Answer::SwapChain4Answer(IDXGISwapChain* sample, SwapChainScript* script) {
    g_script = script;
    m_patch = std::make_unique<VtablePatch>(sample, Slots::kQueryInterface, reinterpret_cast<void*>(&AnsweringQuery));
    g_originalQuery = m_patch->OriginalAs<ForwardingSwapChain4::QueryFunction>();
}

SwapChain4Answer::~SwapChain4Answer() {
    m_patch.reset();
    g_script = nullptr;
}

}  // namespace OrvaTest
