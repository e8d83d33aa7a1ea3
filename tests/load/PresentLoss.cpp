#include "tests/load/PresentLoss.h"

#include <dxgi1_2.h>

#include <atomic>

#include "host/objects/HostWindow.h"
#include "tests/support/ComSlots.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/VtablePatch.h"

namespace OrvaTest {

namespace {

using PresentFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);

std::atomic<PresentFunction> g_original{nullptr};
std::atomic<bool> g_armed{false};
std::atomic<int> g_injected{0};

HRESULT STDMETHODCALLTYPE PresentOrLose(IDXGISwapChain* swapChain, UINT interval, UINT flags) {
    if (g_armed.exchange(false)) {
        ++g_injected;
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    return g_original.load()(swapChain, interval, flags);
}

}  // namespace

// A swap chain of our own: every swap chain shares its table.
struct PresentLoss::Sample {
    D3DTestDevice gpu;
    OrvaPlayer::Host::HostWindow window{64, 64, L"sample"};
    ComPtr<IDXGISwapChain1> swapChain;
    std::unique_ptr<VtablePatch> patch;
};

PresentLoss::PresentLoss() : m_sample(std::make_unique<Sample>()) {
    g_armed = false;
    g_injected = 0;
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> factory;
    if (!m_sample->gpu.Valid() ||
        FAILED(m_sample->gpu.Device()->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(dxgiDevice.GetAddressOf()))) ||
        FAILED(dxgiDevice->GetAdapter(adapter.GetAddressOf())) ||
        FAILED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf()))))
        return;
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = 64;
    desc.Height = 64;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    if (FAILED(factory->CreateSwapChainForHwnd(m_sample->gpu.Device(), m_sample->window.Handle(), &desc, nullptr,
                                               nullptr, m_sample->swapChain.GetAddressOf())))
        return;
    m_sample->patch = std::make_unique<VtablePatch>(m_sample->swapChain.Get(), Slots::Dxgi::kSwapChainPresent,
                                                    reinterpret_cast<void*>(&PresentOrLose));
    g_original = m_sample->patch->OriginalAs<PresentFunction>();
}

PresentLoss::~PresentLoss() {
    m_sample->patch.reset();
    g_armed = false;
}

bool PresentLoss::Applied() const { return m_sample->patch != nullptr; }

void PresentLoss::Arm() { g_armed = true; }

int PresentLoss::Injected() const { return g_injected.load(); }

}  // namespace OrvaTest
