// While alive, every swap chain asked for IDXGISwapChain3/4 answers with a
// ForwardingSwapChain4 driven by `script` (all swap chains share one table).
#pragma once

#include <dxgi1_6.h>

#include <memory>

#include "tests/output/ForwardingSwapChain4.h"
#include "tests/support/VtablePatch.h"

namespace OrvaTest {

class SwapChain4Answer {
public:
    // `sample` is any real swap chain; only its table is used.
    SwapChain4Answer(IDXGISwapChain* sample, SwapChainScript* script);
    SwapChain4Answer(const SwapChain4Answer&) = delete;
    SwapChain4Answer& operator=(const SwapChain4Answer&) = delete;
    ~SwapChain4Answer();

private:
    std::unique_ptr<VtablePatch> m_patch;
};

}  // namespace OrvaTest
