// A small swap chain of the test's own on `window`, made for its table: every
// swap chain shares one, so patching this one's slots patches the module's.
#pragma once

#include <dxgi1_2.h>
#include <d3d11.h>

#include "frame/ComPtr.h"

namespace OrvaTest {

// Null when the device or DXGI refuses.
OrvaMediaAPI::Impl::ComPtr<IDXGISwapChain1> CreateSampleSwapChain(ID3D11Device* device, HWND window);

}  // namespace OrvaTest
