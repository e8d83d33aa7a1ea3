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

}  // namespace
