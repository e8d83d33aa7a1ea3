/*
 * Builds a real video device and canvas chain for each test and gives the tests ways to look
 * beneath the interfaces. SetUp makes the device from the window and then the chain from the
 * device; TearDown lets go in reverse, so the chain is released before the device. The helpers
 * reach the target texture, the Direct3D device and its context, or search the recorded log.
 * DeviceLostAndReset leads chain and device through a loss in the order they need.
 */
#include "tests/output/CanvasChainFixture.h"

#include "OrvaServiceIds.h"
#include "device/DX11VideoDevice.h"
#include "frame/LoggerHolder.h"
#include "output/DX11CanvasChain.h"
#include "tests/support/SampleSwapChain.h"

namespace OrvaTest {

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

void CanvasChainFixture::SetUp() {
    ASSERT_NE(RendererModule(), nullptr);
    ASSERT_EQ(DX11VideoDevice::CreateInstance(m_window.Handle64(), m_logging.Attributes(),
                                              LoggerHolder::FromAttributes(m_logging.Attributes()),
                                              m_device.GetAddressOf()),
              0);
    ASSERT_EQ(DX11CanvasChain::CreateInstance(m_device.Get(), LoggerHolder::FromAttributes(m_logging.Attributes()),
                                              m_chain.GetAddressOf()),
              0);
    ASSERT_TRUE(m_chain);
    // Only what the chain logs from here on.
    m_logging.Logger().ClearMessages();
}

void CanvasChainFixture::TearDown() {
    m_chain = nullptr;
    m_sample = nullptr;
    m_sampleWindow.reset();
    m_context = nullptr;
    m_device = nullptr;
}

ComPtr<ICanvas> CanvasChainFixture::Begin(int32_t* result) {
    ComPtr<ICanvas> canvas;
    const int32_t r = m_chain->BeginPresent(canvas.GetAddressOf());
    if (result) *result = r;
    return canvas;
}

DX11Canvas* CanvasChainFixture::Dx11(ICanvas* canvas) { return OwnObject<DX11Canvas>(canvas); }

// When Dx11 gives null or the canvas has no target, the description stays all zero, so a size
// check fails instead of crashing.
D3D11_TEXTURE2D_DESC CanvasChainFixture::TargetDesc(ICanvas* canvas) {
    D3D11_TEXTURE2D_DESC desc = {};
    DX11Canvas* dx11 = Dx11(canvas);
    if (dx11 && dx11->Target()) dx11->Target()->GetDesc(&desc);
    return desc;
}

ComPtr<ID3D11Device> CanvasChainFixture::Device() const {
    ComPtr<ID3D11Device> device;
    m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(device.GetAddressOf()));
    return device;
}

ID3D11DeviceContext* CanvasChainFixture::Context() const {
    // Fetched anew per call because a reset can change the device. The raw pointer returned lives
    // as long as m_context holds it.
    m_context = nullptr;
    if (ComPtr<ID3D11Device> device = Device()) device->GetImmediateContext(m_context.GetAddressOf());
    return m_context.Get();
}

IDXGISwapChain1* CanvasChainFixture::Sample() {
    if (m_sample) return m_sample.Get();
    m_sampleWindow = std::make_unique<OrvaPlayer::Host::HostWindow>(64, 64, L"sample");
    m_sample = CreateSampleSwapChain(Device().Get(), m_sampleWindow->Handle());
    return m_sample.Get();
}

void CanvasChainFixture::DeviceLostAndReset() {
    // The fixture's own references into the old device go before it is reset.
    m_sample = nullptr;
    m_context = nullptr;
    m_chain->OnDeviceLost();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_logging.Logger().ClearMessages();  // the device's own report
    m_chain->OnDeviceReset();
}

size_t CanvasChainFixture::Count(const std::wstring& text) const {
    size_t count = 0;
    for (const std::wstring& t : Texts()) count += (t == text);
    return count;
}

uint32_t CanvasChainFixture::LevelOf(const std::wstring& text) const {
    for (const auto& message : m_logging.Logger().Messages())
        if (message.text == text) return message.level;
    // An absent text gives 0 as well.
    return 0;
}

}  // namespace OrvaTest
