// The built-in stages as a host drives them through the module's factory:
// each stage's picture in the captured back buffer against its CPU
// reference, and the stages again after the host's device-loss sequence.
#include <gtest/gtest.h>

#include <algorithm>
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

// Where the viewer sees the picture change: the bounding box of the pixels
// that differ from `before` by more than a little, and how many of the
// pixels of `inside` do.
struct ChangedPixels {
    RECT box{0, 0, 0, 0};
    int changedInside = 0;
    int inside = 0;
};
ChangedPixels Compare(const Capture& before, const Capture& after, const RECT& inside) {
    ChangedPixels result;
    result.box = RECT{after.width, after.height, 0, 0};
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            const size_t i = size_t(y) * after.width + x;
            const bool changed = OrvaTest::ChannelDifference(before.pixels[i] & 0xFFFFFF, after.pixels[i] & 0xFFFFFF) > 6;
            const bool within = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            result.inside += within;
            result.changedInside += within && changed;
            if (!changed) continue;
            result.box.left = std::min<LONG>(result.box.left, x);
            result.box.top = std::min<LONG>(result.box.top, y);
            result.box.right = std::max<LONG>(result.box.right, x + 1);
            result.box.bottom = std::max<LONG>(result.box.bottom, y + 1);
        }
    }
    return result;
}

// The pixels of the shot that are not the canvas's background.
RECT PictureBox(const Capture& shot) {
    RECT box{shot.width, shot.height, 0, 0};
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if ((shot.pixels[size_t(y) * shot.width + x] & 0xFFFFFF) == (kBackgroundPixel & 0xFFFFFF)) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box;
}

TEST_F(StagesThroughModule, MosaicCoversTheHostsRectangleForEveryTurnMirrorFlipAndDisplayMode) {
    // A 4:3 picture in the 16:9 window, so that the modes place and crop it
    // differently; noise, so that every pixel the mosaic reaches changes.
    Hand(FrameOf(OrvaTest::NoisePicture(160, 120, 41)).Get());
    const RECT area{60, 20, 200, 110};
    const struct {
        uint32_t mode, rotation, mirror, flip;
    } cases[] = {
        {DISPLAY_MODE_FIT, 0, 0, 0},      {DISPLAY_MODE_FIT, 1, 0, 0},      {DISPLAY_MODE_FIT, 2, 0, 0},
        {DISPLAY_MODE_FIT, 3, 0, 0},      {DISPLAY_MODE_FIT, 0, 1, 0},      {DISPLAY_MODE_FIT, 0, 0, 1},
        {DISPLAY_MODE_FIT, 1, 1, 0},      {DISPLAY_MODE_FIT, 3, 0, 1},      {DISPLAY_MODE_FIT, 2, 1, 1},
        {DISPLAY_MODE_FILL, 0, 0, 0},     {DISPLAY_MODE_FILL, 1, 0, 0},     {DISPLAY_MODE_FILL, 0, 1, 1},
        {DISPLAY_MODE_STRETCH, 1, 0, 0},  {DISPLAY_MODE_BOX_16_9, 3, 1, 0}, {DISPLAY_MODE_BOX_4_3, 0, 0, 1},
        {DISPLAY_MODE_ORIGINAL, 0, 0, 0}, {DISPLAY_MODE_ORIGINAL, 1, 0, 0}, {DISPLAY_MODE_ORIGINAL, 2, 1, 0},
    };
    // The final draw resamples a turned picture (up to 1.5 canvas pixels per
    // frame pixel here) and filters bilinearly: the edge of what changes may
    // lie that far from the rectangle.
    constexpr int kMargin = 3;
    for (const auto& c : cases) {
        const std::string name = "mode " + std::to_string(c.mode) + ", rotation " + std::to_string(c.rotation) +
                                 ", mirror " + std::to_string(c.mirror) + ", flip " + std::to_string(c.flip);
        ASSERT_EQ(m_presenter->ClearMosaicAreas(), 0);
        ASSERT_EQ(m_presenter->SetDisplayMode(c.mode), 0);
        ASSERT_EQ(m_presenter->SetRotation(c.rotation), 0);
        ASSERT_EQ(m_presenter->SetMirror(c.mirror), 0);
        ASSERT_EQ(m_presenter->SetFlip(c.flip), 0);
        const Capture before = PaintOnce();
        ASSERT_EQ(before.width, 320) << name;
        ASSERT_EQ(before.height, 180) << name;
        ASSERT_EQ(m_presenter->AddMosaicArea(&area), 0);
        const Capture after = PaintOnce();
        ASSERT_EQ(after.width, 320) << name;
        ASSERT_EQ(after.height, 180) << name;

        // What should change: the rectangle, where the picture is.
        const RECT picture = PictureBox(before);
        const RECT want{std::max(area.left, picture.left), std::max(area.top, picture.top),
                        std::min(area.right, picture.right), std::min(area.bottom, picture.bottom)};
        ASSERT_LT(want.left, want.right) << name;
        ASSERT_LT(want.top, want.bottom) << name;
        const RECT core{want.left + kMargin, want.top + kMargin, want.right - kMargin, want.bottom - kMargin};
        const ChangedPixels changed = Compare(before, after, core);
        EXPECT_GE(changed.box.left, want.left - kMargin) << name;
        EXPECT_GE(changed.box.top, want.top - kMargin) << name;
        EXPECT_LE(changed.box.right, want.right + kMargin) << name;
        EXPECT_LE(changed.box.bottom, want.bottom + kMargin) << name;
        // Nearly all of it is pixelated (a block's own corner sample may come
        // close to a pixel of it).
        EXPECT_GE(changed.changedInside * 10, changed.inside * 8)
            << name << ": " << changed.changedInside << " of " << changed.inside << " pixels changed";
    }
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
