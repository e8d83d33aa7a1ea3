// The colour adjustment effect in the presenter's array: the painted canvas
// against a CPU evaluation of the adjustment, across a device loss and reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "OrvaResultCodes.h"
#include "effects/DX11EffectAdjustColor.h"
#include "frame/LoggerHolder.h"
#include "tests/present/PresenterFixture.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using namespace PresenterTest;

namespace {

// One colour channel through the adjustment with saturation s (-100..100)
// and contrast c, brightness and tint 0: x = grey mix, then the program's
// contrast step and its 1/255 quantisation.
double AdjustedChannel(double own, double grey, int saturation, int contrast) {
    double s = (saturation + 100) / 100.0;
    double x = own * s + grey * (1.0 - s);
    double k = (contrast + 100) * 0.01;
    x = std::floor((x - 0.5) * k * 255.0) / 255.0 + 0.5;
    return std::min(std::max(x, 0.0), 1.0);
}

uint32_t Expected(uint32_t bgra, int saturation, int contrast) {
    double r = ((bgra >> 16) & 0xFF) / 255.0, g = ((bgra >> 8) & 0xFF) / 255.0, b = (bgra & 0xFF) / 255.0;
    double grey = 0.3086 * r + 0.6094 * g + 0.082 * b;
    auto code = [&](double own) { return uint32_t(std::lround(AdjustedChannel(own, grey, saturation, contrast) * 255.0)); };
    return (bgra & 0xFF000000) | code(r) << 16 | code(g) << 8 | code(b);
}

class PresenterColourAdjust : public PresenterFixture {
protected:
    void SetUp() override {
        PresenterFixture::SetUp();
        ASSERT_EQ(DX11EffectAdjustColor::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()),
                                                        m_adjust.GetAddressOf()),
                  0);
        ASSERT_EQ(m_adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(m_effect.GetAddressOf())), S_OK);
    }
    void ExpectCanvas(DX11Canvas* canvas, int saturation, int contrast, const char* what) {
        OrvaTest::Readback pixels = Read(canvas);
        const struct {
            UINT x, y;
            uint32_t source;
        } probes[] = {{16, 9, kTopLeft}, {48, 9, kTopRight}, {16, 27, kBottomLeft}, {48, 27, kBottomRight}};
        for (const auto& probe : probes) {
            uint32_t expected = Expected(probe.source, saturation, contrast);
            uint32_t pixel = pixels.Pixel32(probe.x, probe.y);
            EXPECT_TRUE(Near(pixel, expected, 1)) << what << ": " << Hex(pixel) << " instead of " << Hex(expected);
        }
    }

    ComPtr<IImageAdjustColor> m_adjust;
    ComPtr<IImageEffect> m_effect;
};

TEST_F(PresenterColourAdjust, AdjustedPictureIsPaintedAndSurvivesADeviceReset) {
    ASSERT_EQ(m_presenter->AddImageEffect(-1, m_effect.Get()), 0);
    m_adjust->SetSaturation(-100);
    Hand(PatternFrame(64, 36).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(64, 36);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ExpectCanvas(canvas.Get(), -100, 0, "grey");

    m_adjust->SetContrast(-100);  // everything mid grey
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ExpectCanvas(canvas.Get(), -100, -100, "no contrast");

    m_layer->OnDeviceLost();
    ASSERT_EQ(m_video->ResetDevice(), 0);
    m_layer->OnDeviceReset();
    m_adjust->SetContrast(50);
    canvas = MakeCanvas(64, 36);
    Hand(PatternFrame(64, 36).Get());
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ExpectCanvas(canvas.Get(), -100, 50, "after the reset");
}

TEST_F(PresenterColourAdjust, NeutralEffectIsNotRun) {
    ASSERT_EQ(m_presenter->AddImageEffect(-1, m_effect.Get()), 0);
    Hand(SolidFrame(64, 36, 0xFF818181).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(64, 36);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    // Through the program even neutral values would move it half a step down.
    EXPECT_EQ(Read(canvas.Get()).Pixel32(32, 18), 0xFF818181u);
}

// Alone in the array with a picture already at its place's size, the
// module's own adjustment reads the input frame and writes the output frame:
// one draw fewer, the same pixels as through the copy, which a host's idle
// effect beside it brings back. Where the picture is scaled the copy stays.
TEST_F(PresenterColourAdjust, OwnAdjustmentReadsTheInputFrameWhenTheCopyWouldBeExact) {
    const struct {
        const char* what;
        SIZE canvas;
        bool mirror;
        int draws;  // alone in the array
    } cases[] = {
        {"1:1", {64, 36}, false, 2},
        {"1:1, mirrored", {64, 36}, true, 2},
        {"boxed 1:1 into a larger canvas", {80, 60}, false, 2},
        {"scaled", {128, 72}, false, 3},
    };
    ASSERT_EQ(m_presenter->AddImageEffect(-1, m_effect.Get()), 0);
    m_adjust->SetSaturation(-60);
    m_adjust->SetContrast(30);
    m_adjust->SetTint(40);
    ComPtr<IImageFrame> frame = NoiseFrame(64, 36);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(m_presenter->SetMirror(c.mirror), 0);
        ASSERT_EQ(m_presenter->SetDisplayMode(c.canvas.cx == 80 ? DISPLAY_MODE_ORIGINAL : DISPLAY_MODE_FIT), 0);
        int alone = 0, beside = 0;
        const OrvaTest::Readback saved = PaintCounted(frame.Get(), c.canvas, DXGI_FORMAT_B8G8R8A8_UNORM, &alone);
        ComPtr<TestEffect> idle;
        const OrvaTest::Readback copied =
            PaintThroughOutputFrame(frame.Get(), c.canvas, DXGI_FORMAT_B8G8R8A8_UNORM, &beside, &idle);
        EXPECT_EQ(alone, c.draws);
        EXPECT_EQ(beside, 3);
        EXPECT_EQ(CountDifferent(saved, copied), 0u);
        ASSERT_EQ(idle->processed.size(), 1u);
        // The host's effect still gets the output frame with its attributes.
        uint32_t width = 0;
        EXPECT_EQ(idle->processed[0].first->GetAttributes()->GetUINT32(ATTR_SOURCE_WIDTH, &width), 0);
        EXPECT_EQ(width, 64u);
    }
}

// An adjustment that fails on the input frame has not written the output
// frame: the picture is copied there and shown unchanged.
TEST_F(PresenterColourAdjust, FailedAdjustmentOfTheInputFrameShowsThePicture) {
    ASSERT_EQ(m_presenter->AddImageEffect(-1, m_effect.Get()), 0);
    m_adjust->SetSaturation(-100);
    m_effect->OnDeviceLost();  // the effect alone: its Process now fails
    Hand(PatternFrame(64, 36).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(64, 36);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_TRUE(m_logging.Logger().Contains(L"No device, not initialized or device is lost."));
    ExpectCanvas(canvas.Get(), 0, 0, "unchanged");
}

}  // namespace
