#include "tests/output/PresentSpy.h"

#include <d3d11.h>

#include <algorithm>
#include <mutex>

#include "frame/ComPtr.h"
#include "tests/support/ComSlots.h"
#include "tests/support/TextureReadback.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

namespace {

using PresentFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);

std::mutex g_lock;
PresentFunction g_original = nullptr;
std::vector<PresentSpy::Point> g_points;
std::vector<PresentedFrame> g_frames;

PresentedFrame Look(IDXGISwapChain* swapChain) {
    PresentedFrame frame;
    ComPtr<IDXGISwapChain1> chain1;
    if (SUCCEEDED(swapChain->QueryInterface(__uuidof(IDXGISwapChain1), reinterpret_cast<void**>(chain1.GetAddressOf()))))
        chain1->GetHwnd(&frame.window);
    ComPtr<ID3D11Texture2D> buffer;
    if (FAILED(swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(buffer.GetAddressOf()))))
        return frame;
    D3D11_TEXTURE2D_DESC desc = {};
    buffer->GetDesc(&desc);
    frame.width = desc.Width;
    frame.height = desc.Height;
    frame.format = desc.Format;
    if (g_points.empty()) return frame;
    ComPtr<ID3D11Device> device;
    buffer->GetDevice(device.GetAddressOf());
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.GetAddressOf());
    const Readback pixels = ReadTexture(device.Get(), context.Get(), buffer.Get());
    if (pixels.Empty()) return frame;
    for (const PresentSpy::Point& p : g_points) {
        const UINT x = std::min<UINT>(UINT(p.x * desc.Width), desc.Width - 1);
        const UINT y = std::min<UINT>(UINT(p.y * desc.Height), desc.Height - 1);
        frame.pixels.push_back(pixels.Pixel32(x, y));
    }
    return frame;
}

HRESULT STDMETHODCALLTYPE SpyingPresent(IDXGISwapChain* swapChain, UINT interval, UINT flags) {
    PresentedFrame frame = Look(swapChain);
    PresentFunction original = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_frames.push_back(std::move(frame));
        original = g_original;
    }
    return original(swapChain, interval, flags);
}

}  // namespace

PresentSpy::PresentSpy(IDXGISwapChain* sample, std::vector<Point> points)
    : m_patch(sample, Slots::Dxgi::kSwapChainPresent, reinterpret_cast<void*>(&SpyingPresent)) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_original = m_patch.OriginalAs<PresentFunction>();
    g_points = std::move(points);
    g_frames.clear();
}

PresentSpy::~PresentSpy() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_frames.clear();
    g_points.clear();
}

std::vector<PresentedFrame> PresentSpy::Frames() const {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_frames;
}

}  // namespace OrvaTest
