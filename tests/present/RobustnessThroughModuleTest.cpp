// What a player does that the happy path does not: it keeps last frame's
// canvas while the window changes size, paints into a canvas made before a
// device reset, and runs short of memory inside a call. Through the module's
// exported factory; pictures checked in the captured back buffer.
#include <gtest/gtest.h>

#include <utility>

#include "ICanvasChain.h"
#include "IImageAdjustColor.h"
#include "IImageEffect.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "OrvaResultCodes.h"
#include "frame/ComPtr.h"
#include "present/DX11Presenter.h"
#include "tests/present/ModuleHostFixture.h"
#include "tests/support/AllocationFault.h"
#include "tests/support/ComSlots.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"
#include "tests/support/RefusedCall.h"
#include "tests/support/SampleSwapChain.h"

using namespace OrvaMediaAPI;
using namespace PresenterTest;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

// The pattern frame fitted as a square of `side` at (left, 0), with the
// background on either side.
void ExpectFittedSquare(const Capture& shot, int left, int side) {
    const int q = side / 4;
    EXPECT_TRUE(Near(shot.At(left + q, q), kRed)) << std::hex << shot.At(left + q, q);
    EXPECT_TRUE(Near(shot.At(left + 3 * q, q), kGreen)) << std::hex << shot.At(left + 3 * q, q);
    EXPECT_TRUE(Near(shot.At(left + q, 3 * q), kBlue)) << std::hex << shot.At(left + q, 3 * q);
    EXPECT_TRUE(Near(shot.At(left + 3 * q, 3 * q), kWhite)) << std::hex << shot.At(left + 3 * q, 3 * q);
    EXPECT_TRUE(Near(shot.At(left - 1, side / 2), kBackgroundPixel, 0));
    EXPECT_TRUE(Near(shot.At(left + side, side / 2), kBackgroundPixel, 0));
}

using RobustnessThroughModule = ModuleHostFixture;

// The swap chain cannot change size while a canvas of it is held: the frame
// goes on in the buffer it has, at that buffer's size, and the resize comes
// with the first BeginPresent after the canvas is let go.
TEST_F(RobustnessThroughModule, CanvasHeldAcrossAResizeKeepsThePicturePlacedInItsBuffer) {
    Hand(PatternFrame(160, 160).Get());
    ComPtr<ICanvas> held;
    ASSERT_EQ(m_chain->BeginPresent(held.GetAddressOf()), 0);
    ASSERT_EQ(m_layer->Paint(held.Get()), 0);
    ASSERT_EQ(m_chain->EndPresent(held.Get()), 0);

    m_window.SetClientSize(200, 100);
    m_logging.Logger().ClearMessages();
    // DXGI refuses to resize buffers that are still referenced; the refusal
    // is made here (every swap chain shares one table) so that the outcome
    // does not hang on the platform's own.
    OrvaTest::D3DTestDevice gpu;
    ASSERT_TRUE(gpu.Valid());
    OrvaPlayer::Host::HostWindow sampleWindow(64, 64, L"sample");
    ComPtr<IDXGISwapChain1> sample = OrvaTest::CreateSampleSwapChain(gpu.Device(), sampleWindow.Handle());
    ASSERT_TRUE(sample);
    SIZE size = {};
    Capture shot;
    const int refused = OrvaTest::RefuseCalls(sample.Get(), OrvaTest::Slots::Dxgi::kSwapChainResizeBuffers,
                                              &OrvaTest::RefusingResizeBuffers, DXGI_ERROR_INVALID_CALL,
                                              [&] { shot = PaintOnce(nullptr, &size); });
    EXPECT_GE(refused, 1);
    EXPECT_TRUE(m_logging.Logger().Contains(L"IDXGISwapChain::ResizeBuffers failed: hr = 0x"));
    // The canvas says what its texture is; the capture reads the texture.
    EXPECT_EQ(size.cx, 320);
    EXPECT_EQ(size.cy, 180);
    ASSERT_EQ(shot.width, size.cx);
    ASSERT_EQ(shot.height, size.cy);
    ExpectFittedSquare(shot, 70, 180);

    held = nullptr;
    shot = PaintOnce(nullptr, &size);
    EXPECT_EQ(size.cx, 200);
    EXPECT_EQ(size.cy, 100);
    ASSERT_EQ(shot.width, 200);
    ASSERT_EQ(shot.height, 100);
    ExpectFittedSquare(shot, 50, 100);
}

// Its texture and view belong to the old device: nothing of it may reach
// the new device's context.
TEST_F(RobustnessThroughModule, CanvasFromBeforeADeviceResetIsRefused) {
    ComPtr<ICanvas> old;
    ASSERT_EQ(m_chain->CreateCanvas(32, 32, 1, old.GetAddressOf()), 0);
    LoseAndResetTheDevice();
    Hand(PatternFrame(160, 160).Get());
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(m_layer->Paint(old.Get()), ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(m_logging.Logger().Contains(L"The canvas belongs to another device."));

    // The presenter goes on with canvases of the new device.
    int32_t result = -1;
    Capture shot = PaintOnce(&result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 180);
    ExpectFittedSquare(shot, 70, 180);
}

// Growing the effect array to its last index needs 2 KiB in one piece; the
// module's allocator refuses it. The call answers out of memory instead of
// throwing into the host, takes no reference, and works once memory is back.
TEST_F(RobustnessThroughModule, EffectArrayThatCannotGrowAnswersOutOfMemory) {
    ComPtr<IImageAdjustColor> adjust;
    ASSERT_EQ(OrvaTest::ModuleFactory()->CreateEffectAdjustColor(m_logging.Attributes(), adjust.GetAddressOf()), 0);
    ComPtr<IImageEffect> effect;
    ASSERT_EQ(adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())), S_OK);
    const ULONG references = (effect->AddRef(), effect->Release());
    Hand(PatternFrame(160, 160).Get());
    {
        OrvaTest::AllocationFault fault(OrvaTest::RendererModule(), 1024);
        ASSERT_TRUE(fault.Applied());
        EXPECT_EQ(m_presenter->AddImageEffect(Impl::DX11Presenter::kMaxEffectIndex, effect.Get()), ERR_OUT_OF_MEMORY);
        EXPECT_GT(fault.Refused(), 0u);
    }
    EXPECT_TRUE(m_logging.Logger().Contains(L"Out of memory: qr = -19010"));
    EXPECT_EQ((effect->AddRef(), effect->Release()), references);

    ASSERT_EQ(m_presenter->AddImageEffect(Impl::DX11Presenter::kMaxEffectIndex, effect.Get()), 0);
    adjust->SetContrast(-100);  // every colour channel becomes mid grey
    Capture shot = PaintOnce();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 180);
    EXPECT_TRUE(Near(shot.At(70 + 45, 45), 0xFF808080, 1)) << std::hex << shot.At(70 + 45, 45);
}

}  // namespace
