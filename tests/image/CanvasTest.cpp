// Canvases on real render targets: Clear read back pixel by pixel, and the
// fields other components reach through the concrete class.
#include <gtest/gtest.h>

#include <cmath>

#include "IImageFrame.h"
#include "image/DX11Canvas.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/TextureReadback.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

// Unequal sides, so that width and height taken the wrong way round would show.
constexpr int kWidth = 8, kHeight = 6;

class CanvasTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a device.
    void SetUp() override { ASSERT_TRUE(m_gpu.Valid()); }

    // Puts a new target in m_target and wraps it in a canvas. CreateInstance hands over a
    // reference, which Attach takes without adding another. The checks are EXPECT because ASSERT
    // can only be used in functions that return void.
    ComPtr<DX11Canvas> MakeCanvas(DXGI_FORMAT format, uint32_t tag = 0) {
        m_target = m_gpu.CreateTexture(kWidth, kHeight, format, nullptr);
        ComPtr<ID3D11RenderTargetView> view;
        EXPECT_TRUE(SUCCEEDED(m_gpu.Device()->CreateRenderTargetView(m_target.Get(), nullptr, view.GetAddressOf())));
        DX11Canvas* canvas = nullptr;
        EXPECT_EQ(DX11Canvas::CreateInstance(LoggerHolder(), m_gpu.Device(), m_gpu.Context(), m_target.Get(), view.Get(),
                                             SIZE{kWidth, kHeight}, tag, &canvas),
                  0);
        return ComPtr<DX11Canvas>::Attach(canvas);
    }
    // Reads m_target, thus the target of the canvas made last.
    OrvaTest::Readback Read() { return OrvaTest::ReadTexture(m_gpu.Device(), m_gpu.Context(), m_target.Get()); }

    OrvaTest::D3DTestDevice m_gpu;
    ComPtr<ID3D11Texture2D> m_target;
};

struct ClearStep {
    const char* name;
    bool whole;  // false: null rectangle
    // Used only when whole is false.
    RECT rect;
    uint32_t colour;    // 0x00BBGGRR
    uint32_t expected;  // every B8G8R8A8 pixel afterwards
};

// The steps share one canvas and depend on their order: where a step clears nothing, the expected
// value is the colour left by the step before it.
TEST_F(CanvasTest, ClearFillsTheWholeCanvasOrNothing) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(DXGI_FORMAT_B8G8R8A8_UNORM);
    // Red and blue change places between input and pixel, and alpha becomes 0xFF. The last step
    // shows it: 0x00804020 has red 0x20, green 0x40 and blue 0x80, which is stored as 0xFF204080.
    // Its rectangle covers one pixel, yet the whole canvas takes the colour.
    const ClearStep steps[] = {
        {"null rectangle, white", true, {}, 0x00FFFFFF, 0xFFFFFFFF},
        {"null rectangle, 0 is opaque black", true, {}, 0x00000000, 0xFF000000},
        {"partly outside clears all, low byte is red", false, {-10, -10, 5, 5}, 0x000000FF, 0xFFFF0000},
        {"empty width clears nothing", false, {10, 10, 10, 20}, 0x00FFFFFF, 0xFFFF0000},
        {"third byte is blue", false, {0, 0, kWidth, kHeight}, 0x00FF0000, 0xFF0000FF},
        {"top byte ignored", false, {7, 5, 100, 100}, 0xAB00FF00, 0xFF00FF00},
        {"right of the canvas clears nothing", false, {kWidth, 0, kWidth + 4, kHeight}, 0x00FFFFFF, 0xFF00FF00},
        {"above the canvas clears nothing", false, {-5, -5, 3, 0}, 0x00FFFFFF, 0xFF00FF00},
        {"inverted clears nothing", false, {5, 4, 2, 1}, 0x00FFFFFF, 0xFF00FF00},
        {"mixed colour", false, {1, 1, 2, 2}, 0x00804020, 0xFF204080},
    };
    for (const ClearStep& step : steps) {
        SCOPED_TRACE(step.name);
        canvas->Clear(step.whole ? nullptr : &step.rect, step.colour);
        OrvaTest::Readback back = Read();
        ASSERT_FALSE(back.Empty());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ASSERT_EQ(back.Pixel32(x, y), step.expected) << x << "," << y;
    }
}

TEST_F(CanvasTest, ClearOfTenBitCanvas) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(DXGI_FORMAT_R10G10B10A2_UNORM);
    canvas->Clear(nullptr, 0x00FF8000);  // red 0, green 128, blue 255
    OrvaTest::Readback back = Read();
    ASSERT_FALSE(back.Empty());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const OrvaTest::Rgba c = OrvaTest::DecodeR10G10B10A2(back.Pixel32(x, y));
            // One 10-bit step.
            EXPECT_NEAR(c.r, 0.0f, 1.0f / 1023);
            // 128/255 falls between two 10-bit values, at about 513.5 of 1023, so an exact
            // comparison could not hold.
            EXPECT_NEAR(c.g, 128.0f / 255, 1.0f / 1023);
            EXPECT_NEAR(c.b, 1.0f, 1.0f / 1023);
            EXPECT_EQ(c.a, 1.0f);
        }
}

TEST_F(CanvasTest, KeepsWhatItsCreatorGave) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(DXGI_FORMAT_B8G8R8A8_UNORM, 3);
    EXPECT_EQ(canvas->GetSize().cx, kWidth);
    EXPECT_EQ(canvas->GetSize().cy, kHeight);
    EXPECT_EQ(canvas->GetTag(), 3u);
    // The format is not derived from the target, which is already B8G8R8A8 here; it stays unknown
    // until SetFormat is called.
    EXPECT_EQ(canvas->Format(), DXGI_FORMAT_UNKNOWN);
    canvas->SetFormat(DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(canvas->Format(), DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(canvas->Target(), m_target.Get());
    EXPECT_NE(canvas->View(), nullptr);

    // The host holds only an ICanvas; the module finds its class again.
    ComPtr<ICanvas> asCanvas;
    ASSERT_EQ(canvas->QueryInterface(IID_ICanvas, reinterpret_cast<void**>(asCanvas.GetAddressOf())), S_OK);
    EXPECT_EQ(OwnObject<DX11Canvas>(asCanvas.Get()), canvas.Get());
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(canvas->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf())), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(asCanvas.Get()));
    // Points at itself to be non-null, so that the null below proves the refused query wrote it.
    void* other = &other;
    EXPECT_EQ(canvas->QueryInterface(IID_IImageFrame, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // The target lives as long as the canvas holds it.
    asCanvas = nullptr;
    // Both interface pointers hold the canvas as well; it goes away only when these and the canvas
    // pointer are all dropped.
    unknown = nullptr;
    // AddRef returns the new count and the Release takes it straight back, so this only samples
    // the count. The same sample after the canvas is gone must be one lower, the single reference
    // the canvas had.
    const ULONG held = m_target->AddRef();
    m_target->Release();
    canvas = nullptr;
    EXPECT_EQ(m_target->AddRef(), held - 1);
    m_target->Release();
}

}  // namespace
