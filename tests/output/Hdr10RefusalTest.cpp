// An HDR10 request the platform cannot meet, as a host sees it through the
// module's export: the swap chains of a platform without IDXGISwapChain4,
// and a display that does not present the HDR10 colour space (the
// stand-in that has IDXGISwapChain4 and refuses the space).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ICanvasChain.h"
#include "IImageFactory.h"
#include "IVideoDevice.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "host/objects/ImageFrameSource.h"
#include "tests/output/PresentSpy.h"
#include "tests/output/SwapChain4Answer.h"
#include "tests/support/HostLogging.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/PresenterHost.h"
#include "tests/support/SampleSwapChain.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaTest::PresentedFrame;
using OrvaTest::SwapChainCall;

namespace {

constexpr const wchar_t* kSwitchFailed = L"InternalEableHdr10Output failed.";
constexpr const wchar_t* kNoSwapChain4 = L"Query IDXGISwapChain4 failed.";
constexpr const wchar_t* kNotPresentable = L"This colorspace is not support for present.";
constexpr int kFrames = 100;

// MonitorFromWindow as the module imports it, answering another output
// than the real one while `g_otherOutput` is set.
using MonitorFunction = HMONITOR(WINAPI*)(HWND, DWORD);
MonitorFunction g_monitorOriginal = nullptr;
bool g_otherOutput = false;
HMONITOR WINAPI MovingMonitor(HWND window, DWORD flags) {
    const HMONITOR real = g_monitorOriginal(window, flags);
    return g_otherOutput ? reinterpret_cast<HMONITOR>(reinterpret_cast<uintptr_t>(real) ^ 0x5A50) : real;
}

class Hdr10Refusal : public ::testing::Test {
protected:
    void SetUp() override {
        VideoDeviceFactory* factory = OrvaTest::ModuleFactory();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->CreateVideoDevice(m_window.Handle64(), m_logging.Attributes(), m_device.GetAddressOf()), 0);
        ASSERT_EQ(factory->CreateCanvasChain(m_device.Get(), m_logging.Attributes(), m_chain.GetAddressOf()), 0);
        ASSERT_EQ(factory->CreateImageFactory(m_device.Get(), m_logging.Attributes(), m_images.GetAddressOf()), 0);
        ASSERT_NO_FATAL_FAILURE(m_host.Create(m_device.Get(), m_logging.Attributes()));
        ComPtr<ID3D11Device> d3d;
        ASSERT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf())),
                  0);
        m_sample = OrvaTest::CreateSampleSwapChain(d3d.Get(), m_sampleWindow.Handle());
        ASSERT_TRUE(m_sample);
    }
    void TearDown() override { m_host.Release(); }

    bool PlatformHasSwapChain4() {
        ComPtr<IDXGISwapChain4> probe;
        return SUCCEEDED(m_sample->QueryInterface(__uuidof(IDXGISwapChain4), reinterpret_cast<void**>(probe.GetAddressOf())));
    }
    // A white SDR picture for the presenter.
    void HandWhiteFrame() {
        const std::vector<uint32_t> white(64 * 36, 0xFFFFFFFFu);
        ComPtr<IImageFrame> frame;
        ASSERT_EQ(m_images->CreateImageWithBits(white.data(), 64, 36, 64 * 4, true, frame.GetAddressOf()), 0);
        m_source = ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(frame.Get()));
        ASSERT_EQ(m_host.presenter->SetInputFrame(m_source.Get(), INVALIDATE_REPAINT), 0);
    }
    // Frames as a player presents them, painted by the presenter.
    void Play(int frames) {
        for (int i = 0; i < frames; ++i) {
            ComPtr<ICanvas> canvas;
            ASSERT_EQ(m_chain->BeginPresent(canvas.GetAddressOf()), 0);
            ASSERT_EQ(m_host.layer->Paint(canvas.Get()), 0);
            ASSERT_EQ(m_chain->EndPresent(canvas.Get()), 0);
        }
    }
    size_t Count(const std::wstring& text) const {
        size_t count = 0;
        for (const std::wstring& t : m_logging.Logger().Texts()) count += t == text;
        return count;
    }
    // Lines at level 1 or 2: what a host's log shows as trouble.
    std::vector<std::wstring> Complaints() const {
        std::vector<std::wstring> texts;
        for (const auto& message : m_logging.Logger().Messages())
            if (message.level <= 2) texts.push_back(message.text);
        return texts;
    }

    OrvaTest::HostLogging m_logging;
    OrvaPlayer::Host::HostWindow m_window{320, 180};
    OrvaPlayer::Host::HostWindow m_sampleWindow{64, 64, L"sample"};
    ComPtr<IVideoDevice> m_device;
    ComPtr<ICanvasChain> m_chain;
    ComPtr<IImageFactory> m_images;
    OrvaTest::PresenterHost m_host;
    ComPtr<OrvaPlayer::Host::ImageFrameSource> m_source;
    ComPtr<IDXGISwapChain1> m_sample;
};

// No IDXGISwapChain4 (Wine's swap chains): the request fails once, the
// output stays 8-bit, and asking again tells the host so without a retry.
TEST_F(Hdr10Refusal, WithoutSwapChain4TheRequestFailsOnceAndTheHostIsTold) {
    if (PlatformHasSwapChain4()) GTEST_SKIP() << "this system's swap chains offer IDXGISwapChain4";
    ASSERT_NO_FATAL_FAILURE(HandWhiteFrame());
    OrvaTest::PresentSpy spy(m_sample.Get());
    ASSERT_EQ(m_chain->EnableHdr10Output(true), 0);
    m_logging.Logger().ClearMessages();
    ASSERT_NO_FATAL_FAILURE(Play(kFrames));

    EXPECT_EQ(Complaints(), (std::vector<std::wstring>{kNoSwapChain4, kSwitchFailed}));
    const std::vector<PresentedFrame> frames = spy.Frames();
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (const PresentedFrame& frame : frames) EXPECT_EQ(frame.format, DXGI_FORMAT_R8G8B8A8_UNORM);

    // Asked again: the refusal, and still no new attempt.
    EXPECT_EQ(m_chain->EnableHdr10Output(true), ERR_FAILED);
    ASSERT_NO_FATAL_FAILURE(Play(10));
    EXPECT_EQ(Complaints(), (std::vector<std::wstring>{kNoSwapChain4, kSwitchFailed}));

    // A new request is tried once more.
    ASSERT_EQ(m_chain->EnableHdr10Output(false), 0);
    ASSERT_EQ(m_chain->EnableHdr10Output(true), 0);
    ASSERT_NO_FATAL_FAILURE(Play(10));
    EXPECT_EQ(Count(kNoSwapChain4), 2u);
    EXPECT_EQ(Count(kSwitchFailed), 2u);
}

// IDXGISwapChain4 there but HDR10 not presentable (Windows on an SDR
// monitor): back to 8-bit at once, white shown as white (255, not the PQ
// code of SDR white), one report per request and one more per output.
TEST_F(Hdr10Refusal, DisplayWithoutHdr10GoesBackToEightBitOnceAndRetriesOnAnotherOutput) {
    OrvaTest::SwapChainScript script;
    script.hdr10Presentable = false;
    OrvaTest::SwapChain4Answer answer(m_sample.Get(), &script);
    ASSERT_NO_FATAL_FAILURE(HandWhiteFrame());
    ASSERT_EQ(m_chain->EnableHdr10Output(true), 0);
    m_logging.Logger().ClearMessages();
    std::unique_ptr<OrvaTest::PresentSpy> spy =
        std::make_unique<OrvaTest::PresentSpy>(m_sample.Get(), std::vector<OrvaTest::PresentSpy::Point>{{0.5f, 0.5f}});
    ASSERT_NO_FATAL_FAILURE(Play(kFrames));

    const std::vector<PresentedFrame> frames = spy->Frames();
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].format, DXGI_FORMAT_R8G8B8A8_UNORM);
        ASSERT_EQ(frames[i].pixels.size(), 1u);
        // Every channel within 1 of 255 (the shader's rounding).
        const uint32_t p = frames[i].pixels[0];
        for (int shift : {0, 8, 16}) EXPECT_GE((p >> shift) & 0xFF, 254u) << std::hex << p;
    }
    EXPECT_EQ(Complaints(), (std::vector<std::wstring>{kNotPresentable, kSwitchFailed}));
    const std::vector<SwapChainCall> calls = script.Calls();
    ASSERT_EQ(calls.size(), 2u);  // one attempt: the resize, then the check that refuses
    EXPECT_EQ(calls[0].kind, SwapChainCall::ResizeBuffers);
    EXPECT_EQ(calls[0].value, UINT(DXGI_FORMAT_R10G10B10A2_UNORM));
    EXPECT_EQ(calls[1].kind, SwapChainCall::CheckColorSpace);
    EXPECT_EQ(calls[1].value, UINT(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020));
    EXPECT_EQ(m_chain->EnableHdr10Output(true), ERR_FAILED);

    // The window on another output: one more attempt, refused there too.
    spy.reset();
    {
        OrvaTest::ImportPatch moved(OrvaTest::RendererModule(), "user32.dll", "MonitorFromWindow",
                                    reinterpret_cast<void*>(&MovingMonitor));
        ASSERT_TRUE(moved.Applied());
        g_monitorOriginal = moved.OriginalAs<MonitorFunction>();
        g_otherOutput = true;
        ASSERT_NO_FATAL_FAILURE(Play(10));
        EXPECT_EQ(m_chain->EnableHdr10Output(true), ERR_FAILED);
        g_otherOutput = false;
    }
    EXPECT_EQ(Count(kNotPresentable), 2u);
    EXPECT_EQ(Count(kSwitchFailed), 2u);
    EXPECT_EQ(script.Calls().size(), 4u);

    // A display that can now: a new request switches.
    script.hdr10Presentable = true;
    ASSERT_EQ(m_chain->EnableHdr10Output(false), 0);
    ASSERT_EQ(m_chain->EnableHdr10Output(true), 0);
    OrvaTest::PresentSpy last(m_sample.Get());
    ASSERT_NO_FATAL_FAILURE(Play(1));
    ASSERT_EQ(last.Frames().size(), 1u);
    EXPECT_EQ(last.Frames()[0].format, DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(m_chain->EnableHdr10Output(true), 0);
}

// HDR10 output follows the window across outputs: moved to a display that
// cannot present HDR10 it goes back to 8-bit with one report, and moved
// back to the HDR10 display it switches again, without a new request.
TEST_F(Hdr10Refusal, OutputFollowsTheWindowToAnSdrDisplayAndBack) {
    OrvaTest::SwapChainScript script;
    OrvaTest::SwapChain4Answer answer(m_sample.Get(), &script);
    ASSERT_NO_FATAL_FAILURE(HandWhiteFrame());
    ASSERT_EQ(m_chain->EnableHdr10Output(true), 0);
    auto formats = [&](int frames) {
        OrvaTest::PresentSpy spy(m_sample.Get());
        Play(frames);
        std::vector<DXGI_FORMAT> seen;
        for (const PresentedFrame& frame : spy.Frames()) seen.push_back(frame.format);
        return seen;
    };
    const std::vector<DXGI_FORMAT> hdr10(3, DXGI_FORMAT_R10G10B10A2_UNORM), sdr(3, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(formats(3), hdr10);
    m_logging.Logger().ClearMessages();
    {
        OrvaTest::ImportPatch moved(OrvaTest::RendererModule(), "user32.dll", "MonitorFromWindow",
                                    reinterpret_cast<void*>(&MovingMonitor));
        ASSERT_TRUE(moved.Applied());
        g_monitorOriginal = moved.OriginalAs<MonitorFunction>();
        g_otherOutput = true;
        script.hdr10Presentable = false;
        EXPECT_EQ(formats(3), sdr);
        EXPECT_EQ(Complaints(), (std::vector<std::wstring>{kNotPresentable, kSwitchFailed}));
        EXPECT_EQ(m_chain->EnableHdr10Output(true), ERR_FAILED);
        g_otherOutput = false;
    }
    script.hdr10Presentable = true;
    script.ClearCalls();
    EXPECT_EQ(formats(3), hdr10);
    EXPECT_EQ(m_chain->EnableHdr10Output(true), 0);
    ASSERT_FALSE(script.Calls().empty());
    EXPECT_EQ(script.Calls()[0].kind, SwapChainCall::ResizeBuffers);
    EXPECT_EQ(Complaints().size(), 2u);
}

}  // namespace
