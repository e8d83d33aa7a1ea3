// Where a host's presents go, seen through the module's export: the window
// each swap chain is on after SetWindow (one chain or two, a held canvas, a
// destroyed window), and a canvas from before a device reset.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ICanvasChain.h"
#include "IVideoDevice.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "tests/output/PresentSpy.h"
#include "tests/support/ComSlots.h"
#include "tests/support/HostLogging.h"
#include "tests/support/SampleSwapChain.h"
#include "tests/support/RefusedCall.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostWindow;
using OrvaTest::PresentedFrame;
using OrvaTest::PresentSpy;

namespace {

constexpr uint32_t kRed = 0x000000FF;  // Clear's 0x00BBGGRR
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kBlue = 0x00FF0000;
// The same colours as an R8G8B8A8 buffer stores them.
uint32_t Stored(uint32_t colour) { return 0xFF000000u | colour; }

class PresentTarget : public ::testing::Test {
protected:
    void SetUp() override {
        m_factory = OrvaTest::ModuleFactory();
        ASSERT_NE(m_factory, nullptr);
        ASSERT_EQ(m_factory->CreateVideoDevice(m_w1->Handle64(), m_logging.Attributes(), m_device.GetAddressOf()), 0);
        ASSERT_NO_FATAL_FAILURE(MakeChain(&m_chain));
        ComPtr<ID3D11Device> d3d;
        ASSERT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf())),
                  0);
        m_sample = OrvaTest::CreateSampleSwapChain(d3d.Get(), m_sampleWindow.Handle());
        ASSERT_TRUE(m_sample);
    }
    void MakeChain(ComPtr<ICanvasChain>* chain) {
        ASSERT_EQ(m_factory->CreateCanvasChain(m_device.Get(), m_logging.Attributes(), chain->GetAddressOf()), 0);
    }
    // One frame cleared to `colour`; gives the canvas's size.
    static SIZE Present(ICanvasChain* chain, uint32_t colour) {
        ComPtr<ICanvas> canvas;
        EXPECT_EQ(chain->BeginPresent(canvas.GetAddressOf()), 0);
        if (!canvas) return SIZE{};
        canvas->Clear(nullptr, colour);
        EXPECT_EQ(chain->EndPresent(canvas.Get()), 0);
        return canvas->GetSize();
    }
    static void ExpectFrame(const PresentedFrame& frame, HWND window, UINT width, UINT height, uint32_t colour) {
        EXPECT_EQ(frame.window, window);
        EXPECT_EQ(frame.width, width);
        EXPECT_EQ(frame.height, height);
        ASSERT_EQ(frame.pixels.size(), 1u);
        EXPECT_EQ(frame.pixels[0], Stored(colour));
    }

    OrvaTest::HostLogging m_logging;
    std::unique_ptr<HostWindow> m_w1 = std::make_unique<HostWindow>(640, 360, L"w1");
    HostWindow m_w2{1000, 300, L"w2"};
    HostWindow m_sampleWindow{64, 64, L"sample"};
    OrvaMediaAPI::VideoDeviceFactory* m_factory = nullptr;
    ComPtr<IVideoDevice> m_device;
    ComPtr<ICanvasChain> m_chain;
    ComPtr<IDXGISwapChain1> m_sample;
};

// The picture goes to the window the host named, sized for it; the same
// after the first window was destroyed and the host heard ERR_WIN32.
TEST_F(PresentTarget, AfterSetWindowThePicturesGoToTheNewWindow) {
    for (bool destroyFirst : {false, true}) {
        SCOPED_TRACE(destroyFirst ? "first window destroyed" : "first window kept");
        if (!m_w1) m_w1 = std::make_unique<HostWindow>(640, 360, L"w1");
        ASSERT_EQ(m_device->SetWindow(m_w1->Handle64()), 0);
        m_chain = nullptr;
        ASSERT_NO_FATAL_FAILURE(MakeChain(&m_chain));
        PresentSpy spy(m_sample.Get(), {{0.5f, 0.5f}});
        const HWND w1 = m_w1->Handle();
        Present(m_chain.Get(), kRed);
        if (destroyFirst) {
            m_w1.reset();
            ComPtr<ICanvas> canvas;
            EXPECT_EQ(m_chain->BeginPresent(canvas.GetAddressOf()), ERR_WIN32);
            EXPECT_FALSE(canvas);
        }
        ASSERT_EQ(m_device->SetWindow(m_w2.Handle64()), 0);
        for (int frame = 0; frame < 2; ++frame) {
            const SIZE size = Present(m_chain.Get(), kGreen);
            EXPECT_EQ(size.cx, 1000);
            EXPECT_EQ(size.cy, 300);
        }
        const std::vector<PresentedFrame> frames = spy.Frames();
        ASSERT_EQ(frames.size(), 3u);
        ExpectFrame(frames[0], w1, 640, 360, kRed);
        ExpectFrame(frames[1], m_w2.Handle(), 1000, 300, kGreen);
        ExpectFrame(frames[2], m_w2.Handle(), 1000, 300, kGreen);
    }
}

// A canvas still held keeps the chain on its old window, at its old size,
// as it keeps the buffers' size on a resize; the move comes with the first
// frame after the canvas is let go. ResizeBuffers is refused meanwhile, as
// DXGI refuses it while a back buffer is held: the patch stands in for that
// promise on any implementation.
TEST_F(PresentTarget, HeldCanvasKeepsTheOldWindowUntilItIsReleased) {
    PresentSpy spy(m_sample.Get(), {{0.5f, 0.5f}});
    ComPtr<ICanvas> held;
    ASSERT_EQ(m_chain->BeginPresent(held.GetAddressOf()), 0);
    held->Clear(nullptr, kRed);
    ASSERT_EQ(m_chain->EndPresent(held.Get()), 0);
    ASSERT_EQ(m_device->SetWindow(m_w2.Handle64()), 0);
    OrvaTest::RefuseCalls(m_sample.Get(), OrvaTest::Slots::Dxgi::kSwapChainResizeBuffers, &OrvaTest::RefusingResizeBuffers,
                          DXGI_ERROR_INVALID_CALL, [&] {
                              for (int frame = 0; frame < 2; ++frame) {
                                  const SIZE size = Present(m_chain.Get(), kBlue);
                                  EXPECT_EQ(size.cx, 640);
                                  EXPECT_EQ(size.cy, 360);
                              }
                          });
    held = nullptr;
    const SIZE size = Present(m_chain.Get(), kGreen);
    EXPECT_EQ(size.cx, 1000);
    EXPECT_EQ(size.cy, 300);
    const std::vector<PresentedFrame> frames = spy.Frames();
    ASSERT_EQ(frames.size(), 4u);
    ExpectFrame(frames[1], m_w1->Handle(), 640, 360, kBlue);
    ExpectFrame(frames[2], m_w1->Handle(), 640, 360, kBlue);
    ExpectFrame(frames[3], m_w2.Handle(), 1000, 300, kGreen);
}

// A chain made after SetWindow is on the new window; the first one stays on
// its own. Each presents from its own thread, sized for its own window.
TEST_F(PresentTarget, TwoChainsOnTwoWindowsKeepTheirOwn) {
    Present(m_chain.Get(), kRed);
    ASSERT_EQ(m_device->SetWindow(m_w2.Handle64()), 0);
    ComPtr<ICanvasChain> second;
    ASSERT_NO_FATAL_FAILURE(MakeChain(&second));
    auto spy = std::make_unique<PresentSpy>(m_sample.Get(), std::vector<PresentSpy::Point>{{0.5f, 0.5f}});
    constexpr int kFrames = 20;
    // Counts the frames whose canvas had the size asked for; the checks run
    // on the test's thread.
    auto play = [](ICanvasChain* chain, uint32_t colour, LONG width, LONG height, int* sized) {
        for (int frame = 0; frame < kFrames; ++frame) {
            ComPtr<ICanvas> canvas;
            if (chain->BeginPresent(canvas.GetAddressOf()) != 0 || !canvas) continue;
            canvas->Clear(nullptr, colour);
            const SIZE size = canvas->GetSize();
            if (chain->EndPresent(canvas.Get()) == 0 && size.cx == width && size.cy == height) ++*sized;
        }
    };
    int firstSized = 0, secondSized = 0;
    std::thread first(play, m_chain.Get(), kRed, 640, 360, &firstSized);
    play(second.Get(), kGreen, 1000, 300, &secondSized);
    first.join();
    EXPECT_EQ(firstSized, kFrames);
    EXPECT_EQ(secondSized, kFrames);

    int onFirst = 0, onSecond = 0;
    for (const PresentedFrame& frame : spy->Frames()) {
        if (frame.window == m_w1->Handle()) {
            ++onFirst;
            ExpectFrame(frame, m_w1->Handle(), 640, 360, kRed);
        } else {
            ++onSecond;
            ExpectFrame(frame, m_w2.Handle(), 1000, 300, kGreen);
        }
    }
    EXPECT_EQ(onFirst, kFrames);
    EXPECT_EQ(onSecond, kFrames);

    // Back to the first window: the second chain does not move onto it.
    spy.reset();  // one spy at a time on the slot
    ASSERT_EQ(m_device->SetWindow(m_w1->Handle64()), 0);
    PresentSpy after(m_sample.Get(), {{0.5f, 0.5f}});
    Present(m_chain.Get(), kBlue);
    Present(second.Get(), kGreen);
    const std::vector<PresentedFrame> frames = after.Frames();
    ASSERT_EQ(frames.size(), 2u);
    ExpectFrame(frames[0], m_w1->Handle(), 640, 360, kBlue);
    ExpectFrame(frames[1], m_w2.Handle(), 1000, 300, kGreen);
}

// A canvas taken before a reset was drawn on the old device: EndPresent
// refuses it and presents nothing, so the window keeps its last picture.
TEST_F(PresentTarget, CanvasFromBeforeAResetIsRefusedAndNothingIsPresented) {
    ComPtr<IVideoDeviceEventCallback> events;
    ASSERT_EQ(m_chain->QueryInterface(IID_IVideoDeviceEventCallback, reinterpret_cast<void**>(events.GetAddressOf())),
              S_OK);
    Present(m_chain.Get(), kRed);
    ComPtr<ICanvas> old;
    ASSERT_EQ(m_chain->BeginPresent(old.GetAddressOf()), 0);
    old->Clear(nullptr, kBlue);
    events->OnDeviceLost();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    events->OnDeviceReset();
    // The sample swap chain belongs to the old device; its table is the same.
    {
        PresentSpy spy(m_sample.Get());
        m_logging.Logger().ClearMessages();
        EXPECT_EQ(m_chain->EndPresent(old.Get()), ERR_INVALID_ARGUMENT);
        EXPECT_TRUE(spy.Frames().empty());
        EXPECT_TRUE(m_logging.Logger().Contains(L"The canvas belongs to another device."));
    }
    old = nullptr;
    PresentSpy spy(m_sample.Get(), {{0.5f, 0.5f}});
    Present(m_chain.Get(), kGreen);
    ASSERT_EQ(spy.Frames().size(), 1u);
    ExpectFrame(spy.Frames()[0], m_w1->Handle(), 640, 360, kGreen);
}

}  // namespace
