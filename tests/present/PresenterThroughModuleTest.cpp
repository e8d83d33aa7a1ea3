// A host's view: device, canvas chain, image factory, presenter and colour
// effect made through the module's exported factory; pictures checked in
// the captured back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ICanvasChain.h"
#include "IImageAdjustColor.h"
#include "IImageFactory.h"
#include "IImageFilterEffect.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/HostWindow.h"
#include "host/objects/ImageFrameSource.h"
#include "host/objects/PresentationContext.h"
#include "tests/present/HandOverRun.h"
#include "tests/present/ModuleHostFixture.h"
#include "tests/support/HostLogging.h"

using namespace OrvaMediaAPI;
using namespace PresenterTest;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

// The quadrants of the pattern frame as the checks expect them unturned: red top left, green top
// right, blue bottom left, white bottom right.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

using OrvaTest::ModuleFactory;

// Compares blue, green and red only; the loop stops before bit 24, so alpha never counts. With the
// default tolerance a channel of 0xFD passes for 0xFF, 0xFC does not.
bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

using PresenterThroughModule = ModuleHostFixture;

TEST_F(PresenterThroughModule, HostSeesPlacedTurnedAndAdjustedPictures) {
    // 160 x 160 scales by 180 / 160 to 180 x 180, which leaves (320 - 180) / 2 = 70 columns on
    // either side.
    Hand(PatternFrame(160, 160).Get());
    Capture shot = PaintOnce();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 180);
    // Fitted: a 180 x 180 square at (70, 0), the rest of the window untouched.
    EXPECT_TRUE(Near(shot.At(70 + 45, 45), kRed));
    // Samples sit at the quadrant centres, 45 and 135 within the square, well away from edges
    // where filtering mixes colours.
    EXPECT_TRUE(Near(shot.At(70 + 135, 45), kGreen));
    EXPECT_TRUE(Near(shot.At(70 + 45, 135), kBlue));
    EXPECT_TRUE(Near(shot.At(70 + 135, 135), kWhite));
    // Columns 69 and 250 are the first ones outside the square, which covers 70 to 249; tolerance
    // 0 means no colour may bleed into them.
    EXPECT_TRUE(Near(shot.At(69, 90), kBackgroundPixel, 0));
    EXPECT_TRUE(Near(shot.At(250, 90), kBackgroundPixel, 0));

    ASSERT_EQ(m_presenter->SetRotation(ROTATION_90), 0);
    // Stretching makes the turned picture fill the window, so the quadrant centres move to x = 80
    // and 240, y = 45 and 135.
    ASSERT_EQ(m_presenter->SetDisplayMode(DISPLAY_MODE_STRETCH), 0);
    shot = PaintOnce();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 180);
    EXPECT_TRUE(Near(shot.At(80, 45), kBlue));     // the texture's bottom-left at the top-left
    EXPECT_TRUE(Near(shot.At(240, 45), kRed));
    EXPECT_TRUE(Near(shot.At(80, 135), kWhite));
    EXPECT_TRUE(Near(shot.At(240, 135), kGreen));

    ComPtr<IImageAdjustColor> adjust;
    ASSERT_EQ(ModuleFactory()->CreateEffectAdjustColor(m_logging.Attributes(), adjust.GetAddressOf()), 0);
    ComPtr<IImageEffect> effect;
    // A second interface on the same object: the presenter gets the effect, while the test goes on
    // changing its contrast through adjust.
    ASSERT_EQ(adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())), S_OK);
    ASSERT_EQ(m_presenter->AddImageEffect(-1, effect.Get()), 0);
    adjust->SetContrast(-100);  // every colour channel becomes mid grey
    shot = PaintOnce();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 180);
    // These four points showed four different colours in the last paint, so one grey at all of
    // them can only come from the effect.
    for (auto [x, y] : {std::pair{80, 45}, std::pair{240, 45}, std::pair{80, 135}, std::pair{240, 135}}) {
        EXPECT_TRUE(Near(shot.At(x, y), 0xFF808080, 1)) << std::hex << shot.At(x, y);
    }
}

TEST_F(PresenterThroughModule, DeviceLossAndResetWithAnEffectInTheArray) {
    ComPtr<IImageAdjustColor> adjust;
    ASSERT_EQ(ModuleFactory()->CreateEffectAdjustColor(m_logging.Attributes(), adjust.GetAddressOf()), 0);
    ComPtr<IImageEffect> effect;
    ASSERT_EQ(adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())), S_OK);
    // Nothing is added at indices 0 and 1, so the effect has to work with a gap before it.
    ASSERT_EQ(m_presenter->AddImageEffect(2, effect.Get()), 0);
    adjust->SetContrast(-100);
    // 64 x 36 has the window's proportions and scales by 5, so the picture leaves no background at
    // the sides.
    Hand(PatternFrame(64, 36).Get());
    Capture first = PaintOnce();
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(first.height, 180);
    ASSERT_TRUE(Near(first.At(160, 90), 0xFF808080, 1));

    // A fatal failure inside the helper would only return from the helper; the wrapper ends the
    // test too, before it paints on a half-reset device.
    ASSERT_NO_FATAL_FAILURE(LoseAndResetTheDevice());

    int32_t result = -1;
    Capture shot = PaintOnce(&result);  // no frame since the loss
    EXPECT_EQ(result, 0);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 180);
    EXPECT_TRUE(Near(shot.At(160, 90), kBackgroundPixel, 0));
    // Only the frame is handed over again. The effect is neither added nor set anew, so the grey
    // below shows that both it and its contrast outlived the reset.
    Hand(PatternFrame(64, 36).Get());
    shot = PaintOnce(&result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 180);
    EXPECT_TRUE(Near(shot.At(160, 90), 0xFF808080, 1));
    // Contrast 0 gives the picture its own colours back; (40, 22) lies in the red quadrant, which
    // covers 160 x 90 here.
    adjust->SetContrast(0);
    shot = PaintOnce();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 180);
    EXPECT_TRUE(Near(shot.At(40, 22), kRed));
}

// A decoding thread hands frames over while the rendering thread paints and
// presents, both started together and alternating (HandOverWhilePainting):
// no deadlock, every frame painted or dropped, and the presentations really
// ran while frames were being handed over.
TEST_F(PresenterThroughModule, FramesFromADecodingThreadWhileTheRendererPresents) {
    constexpr int kFrames = 120;
    std::vector<ComPtr<OrvaPlayer::Host::ImageFrameSource>> sources;
    ComPtr<IImageFrame> frames[2] = {PatternFrame(64, 36), PatternFrame(32, 18)};
    for (int i = 0; i < kFrames; ++i) {
        // Each frame gets a source of its own, so that an activation count speaks for a single
        // hand-over.
        sources.push_back(ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(
            OrvaPlayer::Host::ImageFrameSource::Create(frames[i % 2].Get())));
    }
    HandOverCounts counts = HandOverWhilePainting(
        sources,
        [&](OrvaPlayer::Host::ImageFrameSource* source) {
            EXPECT_EQ(m_presenter->SetInputFrame(source, INVALIDATE_REPAINT), 0);
        },
        [&] {
            ComPtr<ICanvas> canvas;
            // A round without a canvas ends here, so EndPresent is called only after a
            // BeginPresent that gave one.
            if (m_chain->BeginPresent(canvas.GetAddressOf()) != 0 || !canvas) return;
            EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
            EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
        });
    ASSERT_FALSE(counts.painterWaitedInVain);
    // Both loops are over; this paint takes up the last frame if no earlier one did, without which
    // the sums below could miss it.
    PaintOnce();

    uint32_t painted = 0;
    for (const auto& source : sources) {
        // At most one activation per source makes the sum a count of frames, not of repeated
        // paints.
        EXPECT_LE(source->ActivationCount(), 1u);
        painted += source->ActivationCount();
    }
    std::vector<std::wstring> texts = m_logging.Logger().Texts();
    size_t dropped = size_t(std::count(texts.begin(), texts.end(), std::wstring(L"Drop frame.")));
    EXPECT_EQ(painted + dropped, size_t(kFrames));
    // At least 40 of the 120 frames. Without this bound, a run that painted only after the last
    // hand-over would pass with 1 painted and 119 dropped.
    EXPECT_GE(counts.paintedDuringHandOvers, uint32_t(kFrames / 3));
    EXPECT_GE(counts.paintsDuringHandOvers, kFrames / 3);
    // No later frame replaces the last one, so it must be painted, not dropped.
    EXPECT_EQ(sources.back()->ActivationCount(), 1u);
    // One invalidation per hand-over, whether its frame was painted or dropped.
    EXPECT_EQ(m_sink->Count(), uint32_t(kFrames));
    std::printf("%d presentations (%d during the hand-overs), %u frames painted (%u during the hand-overs), %zu dropped\n",
                counts.paints, counts.paintsDuringHandOvers, painted, counts.paintedDuringHandOvers, dropped);
}

}  // namespace
