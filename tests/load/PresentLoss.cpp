/*
 * Puts a replacement into the Present slot of the table that swap chains share, reached through a
 * sample chain, and lets it either report one loss or forward to the original. The flag, counter
 * and original pointer sit at file level because the replacement is a plain function with no
 * PresentLoss to reach; a second instance would reset and share them.
 */
#include "tests/load/PresentLoss.h"

#include <atomic>

#include "host/objects/HostWindow.h"
#include "tests/support/ComSlots.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/SampleSwapChain.h"
#include "tests/support/VtablePatch.h"

namespace OrvaTest {

namespace {

using PresentFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);

std::atomic<PresentFunction> g_original{nullptr};
std::atomic<bool> g_armed{false};
std::atomic<int> g_injected{0};

HRESULT STDMETHODCALLTYPE PresentOrLose(IDXGISwapChain* swapChain, UINT interval, UINT flags) {
    // Reading and clearing in one step means one armed loss fails one Present, even with several
    // threads presenting. Arming twice before a Present still gives one loss.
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
    // Declared last so that it is destroyed before the swap chain it was built on.
    std::unique_ptr<VtablePatch> patch;
};

PresentLoss::PresentLoss() : m_sample(std::make_unique<Sample>()) {
    g_armed = false;
    g_injected = 0;
    m_sample->swapChain = CreateSampleSwapChain(m_sample->gpu.Device(), m_sample->window.Handle());
    if (!m_sample->swapChain) return;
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
