// A host's view: the canvas chain through the module's exported factory, in a
// real window, across resizes, an HDR10 request, a device loss and captures.
#include <gtest/gtest.h>

#include <dxgi1_6.h>

#include <string>

#include "ICanvasChain.h"
#include "IVideoDevice.h"
#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "tests/support/AllocationFault.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"
#include "tests/support/SampleSwapChain.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Common::IMemoryBuffer;

namespace {

using OrvaTest::ModuleFactory;

// Bytes in file order, lowest first: 36 00 00 00 in hex reads as 54.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Whether this platform's swap chains answer IDXGISwapChain4 (they share
// one table, so a small one of the test's own tells).
bool OfferSwapChain4() {
    OrvaTest::D3DTestDevice gpu;
    if (!gpu.Valid()) return false;
    OrvaPlayer::Host::HostWindow window(64, 64, L"sample");
    ComPtr<IDXGISwapChain1> sample = OrvaTest::CreateSampleSwapChain(gpu.Device(), window.Handle());
    ComPtr<IDXGISwapChain4> probe;
    return sample &&
           SUCCEEDED(sample->QueryInterface(__uuidof(IDXGISwapChain4), reinterpret_cast<void**>(probe.GetAddressOf())));
}

// Presents one frame cleared to `colour` (0x00BBGGRR) and captures it; checks
// the file's header and every pixel.
void PresentAndCapture(ICanvasChain* chain, int width, int height, uint32_t colour) {
    ComPtr<ICanvas> canvas;
    // An ASSERT here leaves only this helper. The calling test still goes on with its next step.
    ASSERT_EQ(chain->BeginPresent(canvas.GetAddressOf()), 0);
    ASSERT_TRUE(canvas);
    // The canvas must already have the window's new size, which shows that BeginPresent itself
    // picks up a resize.
    EXPECT_EQ(canvas->GetSize().cx, width);
    EXPECT_EQ(canvas->GetSize().cy, height);
    canvas->Clear(nullptr, colour);
    ComPtr<IMemoryBuffer> image;
    // Captured before EndPresent, while the back buffer still holds the cleared frame.
    ASSERT_EQ(chain->GetCurrentImage(canvas.Get(), image.GetAddressOf()), 0);
    EXPECT_EQ(chain->EndPresent(canvas.Get()), 0);

    ASSERT_TRUE(image);
    const uint8_t* file = image->GetData();
    // For 640 x 360 that is 54 + 921,600 = 921,654 bytes.
    ASSERT_EQ(image->GetSize(), 54u + uint32_t(width) * height * 4);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file + 2), image->GetSize());
    EXPECT_EQ(U32(file + 10), 54u);
    EXPECT_EQ(U32(file + 14), 40u);
    EXPECT_EQ(int32_t(U32(file + 18)), width);
    EXPECT_EQ(int32_t(U32(file + 22)), height);
    EXPECT_EQ(file[28], 32);
    // Clear has red in the low byte, while a file pixel read as one value has blue there, so the
    // two change places: 0x000000FF becomes 0xFFFF0000.
    const uint32_t expected = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16) | 0xFF000000u;
    size_t wrong = 0;
    // The frame has one colour throughout, so the row order does not matter here.
    for (uint32_t i = 0; i < uint32_t(width) * height; ++i) wrong += U32(file + 54 + 4 * i) != expected;
    EXPECT_EQ(wrong, 0u);
}

TEST(FactoryCanvasChain, HostPresentsResizesSwitchesSurvivesALossAndCaptures) {
    VideoDeviceFactory* factory = ModuleFactory();
    ASSERT_NE(factory, nullptr);
    OrvaPlayer::Host::HostWindow window(640, 360);
    OrvaTest::HostLogging logging;
    ComPtr<IVideoDevice> device;
    ASSERT_EQ(factory->CreateVideoDevice(window.Handle64(), logging.Attributes(), device.GetAddressOf()), 0);
    ComPtr<ICanvasChain> chain;
    ASSERT_EQ(factory->CreateCanvasChain(device.Get(), logging.Attributes(), chain.GetAddressOf()), 0);
    ASSERT_TRUE(chain);
    ComPtr<IVideoDeviceEventCallback> events;
    ASSERT_EQ(chain->QueryInterface(IID_IVideoDeviceEventCallback, reinterpret_cast<void**>(events.GetAddressOf())),
              S_OK);

    PresentAndCapture(chain.Get(), 640, 360, 0x000000FF);
    window.SetClientSize(320, 200);
    PresentAndCapture(chain.Get(), 320, 200, 0x0000FF00);

    // Swap chains without IDXGISwapChain4 cannot do HDR10: the frame goes on
    // in 8 bits. With it the outcome is the display's, and the chain must
    // simply go on presenting.
    EXPECT_EQ(chain->EnableHdr10Output(true), 0);
    if (!OfferSwapChain4()) {
        PresentAndCapture(chain.Get(), 320, 200, 0x00FF0000);
        EXPECT_TRUE(logging.Logger().Contains(L"InternalEableHdr10Output failed."));
    } else {
        ComPtr<ICanvas> hdr;
        ASSERT_EQ(chain->BeginPresent(hdr.GetAddressOf()), 0);
        EXPECT_EQ(chain->EndPresent(hdr.Get()), 0);
    }
    EXPECT_EQ(chain->EnableHdr10Output(false), 0);

    events->OnDeviceLost();
    ComPtr<ICanvas> canvas;
    EXPECT_EQ(chain->BeginPresent(canvas.GetAddressOf()), ERR_DEVICE_LOST);
    EXPECT_FALSE(canvas);
    ASSERT_EQ(device->ResetDevice(), 0);
    events->OnDeviceReset();
    PresentAndCapture(chain.Get(), 320, 200, 0x00404040);

    window.Minimize();
    EXPECT_EQ(chain->BeginPresent(canvas.GetAddressOf()), QR_NO_AREA);
    EXPECT_FALSE(canvas);
}

// Each canvas copies the chain's log prefix. When the module cannot get the
// memory for it, the call answers out of memory (no canvas, nothing thrown
// into the host), and the next call with memory back works.
TEST(FactoryCanvasChain, CanvasThatCannotBeMadeAnswersOutOfMemory) {
    VideoDeviceFactory* factory = ModuleFactory();
    ASSERT_NE(factory, nullptr);
    OrvaPlayer::Host::HostWindow window(320, 200);
    // 16,384 characters take 32 KiB with Windows' two-byte wchar_t, well above the 8 KiB given to
    // AllocationFault below, so a copy of the prefix stands out from small allocations.
    const std::wstring prefix(16 * 1024, L'p');
    OrvaTest::HostLogging logging(3, prefix.c_str());
    ComPtr<IVideoDevice> device;
    // No log attributes for the device, so that the long prefix reaches only the chain.
    ASSERT_EQ(factory->CreateVideoDevice(window.Handle64(), nullptr, device.GetAddressOf()), 0);
    ComPtr<ICanvasChain> chain;
    ASSERT_EQ(factory->CreateCanvasChain(device.Get(), logging.Attributes(), chain.GetAddressOf()), 0);
    for (bool backBuffer : {true, false}) {
        SCOPED_TRACE(backBuffer ? "BeginPresent" : "CreateCanvas");
        ComPtr<ICanvas> canvas;
        {
            // Lives only for the inner block, so the second call below runs with memory back.
            OrvaTest::AllocationFault fault(OrvaTest::RendererModule(), 8 * 1024);
            ASSERT_TRUE(fault.Applied());
            EXPECT_EQ(backBuffer ? chain->BeginPresent(canvas.GetAddressOf())
                                 : chain->CreateCanvas(64, 64, 1, canvas.GetAddressOf()),
                      ERR_OUT_OF_MEMORY);
            // Confirms that an allocation was really refused, so the error code has the intended
            // cause.
            EXPECT_GT(fault.Refused(), 0u);
        }
        EXPECT_FALSE(canvas);
        EXPECT_EQ(backBuffer ? chain->BeginPresent(canvas.GetAddressOf())
                             : chain->CreateCanvas(64, 64, 1, canvas.GetAddressOf()),
                  0);
        ASSERT_TRUE(canvas);
        // Finishes the frame that the repeated BeginPresent opened before the next round uses the
        // chain.
        if (backBuffer) EXPECT_EQ(chain->EndPresent(canvas.Get()), 0);
    }
}

}  // namespace
