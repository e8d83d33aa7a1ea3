/*
 * Swaps the Present slot for a function that counts its calls and returns a chosen result; both
 * values are shared globals set on construction, so the latest instance decides them for all.
 */
#include "tests/support/ComSlots.h"
#include "tests/output/PresentFault.h"

namespace OrvaTest {

namespace {
HRESULT g_result = S_OK;
int g_calls = 0;

HRESULT STDMETHODCALLTYPE FailingPresent(IDXGISwapChain*, UINT, UINT) {
    ++g_calls;
    return g_result;
}
}  // namespace

PresentFault::PresentFault(IDXGISwapChain* sample, HRESULT result)
    : m_patch(sample, Slots::Dxgi::kSwapChainPresent, reinterpret_cast<void*>(&FailingPresent)) {
    g_result = result;
    g_calls = 0;
}

PresentFault::~PresentFault() = default;

int PresentFault::Calls() { return g_calls; }

}  // namespace OrvaTest
