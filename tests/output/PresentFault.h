// While alive, IDXGISwapChain::Present (slot 8) of every swap chain returns
// `result` without presenting, and counts its calls.
#pragma once

#include <dxgi.h>

#include "tests/support/VtablePatch.h"

namespace OrvaTest {

class PresentFault {
public:
    PresentFault(IDXGISwapChain* sample, HRESULT result);
    PresentFault(const PresentFault&) = delete;
    PresentFault& operator=(const PresentFault&) = delete;
    ~PresentFault();

    static int Calls();

private:
    VtablePatch m_patch;
};

}  // namespace OrvaTest
