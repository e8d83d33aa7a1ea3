/*
 * Walks from a Direct3D 11 device to its DXGI factory and makes a 64 x 64 flip-model swap chain on
 * the window. If the walk fails, the caller gets a null pointer.
 */
#include "tests/support/SampleSwapChain.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

ComPtr<IDXGISwapChain1> CreateSampleSwapChain(ID3D11Device* device, HWND window) {
    ComPtr<IDXGISwapChain1> swapChain;
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> factory;
    // The steps run in order and stop at the first failure, so no null pointer is used on the way
    // to the factory.
    if (!device || FAILED(device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(dxgiDevice.GetAddressOf()))) ||
        FAILED(dxgiDevice->GetAdapter(adapter.GetAddressOf())) ||
        FAILED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf()))))
        return swapChain;
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = 64;
    desc.Height = 64;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // Flip-model swap chains need at least two buffers and a sample count of 1.
    desc.BufferCount = 2;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    factory->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, swapChain.GetAddressOf());
    return swapChain;
}

}  // namespace OrvaTest
