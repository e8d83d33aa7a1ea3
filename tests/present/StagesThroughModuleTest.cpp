// The built-in stages as a host drives them through the module's factory:
// each stage's picture in the captured back buffer against its CPU
// reference, and the stages again after the host's device-loss sequence.
#include <gtest/gtest.h>

#include <string>

#include "IImagePresenter.h"
#include "OrvaResultCodes.h"
#include "tests/present/ModuleHostFixture.h"
#include "tests/support/CpuPicture.h"
#include "tests/support/StageReferences.h"

using namespace OrvaMediaAPI;
using namespace PresenterTest;
using OrvaTest::CpuPicture;

namespace {

class StagesThroughModule : public ModuleHostFixture {
protected:
    ComPtr<IImageFrame> FrameOf(const CpuPicture& picture) {
        return ModuleHostFixture::FrameOf(picture.pixels, picture.width, picture.height);
    }

    // Colour channels only: the capture's alpha is the back buffer's.
    static ::testing::AssertionResult Shows(const Capture& shot, const CpuPicture& expected, int tolerance) {
        CpuPicture captured(shot.width, shot.height);
        captured.pixels = shot.pixels;
        return OrvaTest::MatchesPicture(captured, expected, tolerance, 0x00FFFFFFu);
    }
};

TEST_F(StagesThroughModule, EachStageChangesThePaintedPictureAsItsReferenceSays) {
    // Super-resolution: a 160 x 90 picture doubled fills the 320 x 180 window 1:1.
    const CpuPicture small = OrvaTest::NoisePicture(160, 90, 31);
    Hand(FrameOf(small).Get());
    PaintOnce();
    ASSERT_EQ(m_presenter->EnableSuperResolution(1), 1);
    EXPECT_TRUE(Shows(PaintOnce(), OrvaTest::EvaluateNetwork(small).output, 3)) << "super-resolution";
    ASSERT_EQ(m_presenter->EnableSuperResolution(0), 1);

    // Mosaic: one area of the window-sized picture.
    const CpuPicture picture = OrvaTest::NoisePicture(320, 180, 32);
    Hand(FrameOf(picture).Get());
    PaintOnce();
    const RECT area{30, 40, 250, 150};
    ASSERT_EQ(m_presenter->AddMosaicArea(&area), 0);
    EXPECT_TRUE(Shows(PaintOnce(), OrvaTest::Pixelate(picture, 30, 40, 250, 150), 2)) << "mosaic";
    ASSERT_EQ(m_presenter->ClearMosaicAreas(), 0);
    EXPECT_TRUE(Shows(PaintOnce(), picture, 0)) << "mosaic cleared";

    // Auto enhance: grey 128 is stretched between 84 and 186.
    Hand(FrameOf(CpuPicture(320, 180, 0xFF808080)).Get());
    ASSERT_EQ(m_presenter->SetAutoEnhance(1, 0, nullptr), 0);
    EXPECT_TRUE(Shows(PaintOnce(), CpuPicture(320, 180, 0xFF6E6E6E), 1)) << "auto enhance";
}

TEST_F(StagesThroughModule, StagesWorkAgainAfterTheHostsDeviceLossSequence) {
    const CpuPicture small = OrvaTest::NoisePicture(160, 90, 5);
    Hand(FrameOf(small).Get());
    PaintOnce();
    ASSERT_EQ(m_presenter->EnableSuperResolution(1), 1);
    const RECT area{100, 20, 300, 170};
    ASSERT_EQ(m_presenter->AddMosaicArea(&area), 0);
    const CpuPicture expected = OrvaTest::Pixelate(OrvaTest::EvaluateNetwork(small).output, 100, 20, 300, 170);
    EXPECT_TRUE(Shows(PaintOnce(), expected, 4)) << "before the loss";

    ASSERT_NO_FATAL_FAILURE(LoseAndResetTheDevice());
    int32_t result = -1;
    PaintOnce(&result);  // no frame since the loss
    EXPECT_EQ(result, 0);
    Hand(FrameOf(small).Get());
    EXPECT_TRUE(Shows(PaintOnce(&result), expected, 4)) << "after the reset";
    EXPECT_EQ(result, 0);

    ASSERT_EQ(m_presenter->EnableSuperResolution(0), 1);
    ASSERT_EQ(m_presenter->ClearMosaicAreas(), 0);
    ASSERT_EQ(m_presenter->SetAutoEnhance(1, 0, nullptr), 0);
    Hand(FrameOf(CpuPicture(320, 180, 0xFF808080)).Get());
    EXPECT_TRUE(Shows(PaintOnce(), CpuPicture(320, 180, 0xFF6E6E6E), 1)) << "enhanced after the reset";
}

}  // namespace
