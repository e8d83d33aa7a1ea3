// The mosaic's areas (clipping, following the picture) and its passes on the
// real device against a CPU evaluation of MOSAIC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaResultCodes.h"
#include "effects/DX11MosaicArea.h"
#include "tests/effects/StageFixture.h"
#include "tests/effects/TestImageFrame.h"
#include "tests/support/StageReferences.h"
#include "tests/support/ComSlots.h"
#include "tests/support/RefusedCall.h"

namespace {

using namespace OrvaTest;
using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

// Exercises DX11MosaicArea in two parts. The area tests need no device: they drive
// SetReferenceRect, AddArea and ClearAreas and compare the stored rectangles edge by edge. The
// stage tests run Process on D3D11 textures filled with noise, read them back and compare them
// with a CPU result, allowing a small difference per channel. Order matters throughout: areas are
// clipped against the reference rectangle current at the time of AddArea, and Process can draw
// only after Initialize has succeeded. Passes alternate between the two frames, so the number of
// areas decides which one holds the finished picture.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}
// Compares in insertion order, so a reordered list fails too. The ASSERT on the count keeps the
// loop from indexing past the end, but it leaves only this helper; the calling test carries on.
void ExpectAreas(const DX11MosaicArea& mosaic, const std::vector<RECT>& expected) {
    ASSERT_EQ(mosaic.AreaCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(Same(mosaic.Areas()[i], expected[i])) << i << ": " << Text(mosaic.Areas()[i]) << " instead of "
                                                          << Text(expected[i]);
}

// Takes the area as a RECT, right and bottom exclusive, and returns the whole picture, so that
// results can be chained to model several passes.
CpuPicture Pixelate(const CpuPicture& in, const RECT& area) {
    return OrvaTest::Pixelate(in, area.left, area.top, area.right, area.bottom);
}

using MosaicStage = StageFixture;

// Empty or negative sizes are rejected as passed in, before clipping. A rectangle that turns
// inside out through clipping at the right or bottom edge is still stored.
TEST(MosaicAreas, AreasAreClippedToThePictureAndKeptRelativeToIt) {
    DX11MosaicArea mosaic{LoggerHolder()};
    mosaic.SetReferenceRect(RECT{100, 50, 740, 410});  // 640 x 360
    mosaic.AddArea(RECT{90, 40, 200, 100});            // starts left of and above the picture
    mosaic.AddArea(RECT{700, 400, 900, 500});          // reaches past it
    mosaic.AddArea(RECT{300, 200, 300, 260});          // no width: ignored
    mosaic.AddArea(RECT{300, 200, 350, 190});          // negative height: ignored
    mosaic.AddArea(RECT{741, 60, 800, 100});           // starts right of the picture: ignored
    mosaic.AddArea(RECT{0, 0, 50, 30});                // wholly above-left: kept, covers nothing
    // Clipping comes first, then the picture's corner (100, 50) is subtracted: {700, 400, 900,
    // 500} is cut to {700, 400, 740, 410} and stored as {600, 350, 640, 360}. The last area has
    // its left and top raised to the corner while right and bottom stay at 50 and 30, which gives
    // -50 and -20.
    ExpectAreas(mosaic, {{0, 0, 100, 50}, {600, 350, 640, 360}, {0, 0, -50, -20}});
    mosaic.ClearAreas();
    EXPECT_EQ(mosaic.AreaCount(), 0u);
}

TEST(MosaicAreas, AreasFollowThePictureWhenItIsResized) {
    DX11MosaicArea mosaic{LoggerHolder()};
    mosaic.SetReferenceRect(RECT{0, 60, 640, 420});
    mosaic.AddArea(RECT{101, 163, 333, 277});
    mosaic.AddArea(RECT{0, 60, 640, 420});
    // Moved, same size: nothing changes.
    mosaic.SetReferenceRect(RECT{20, 0, 660, 360});
    // The top was 163 in a picture starting at 60, hence 103. Stored areas are relative to the
    // picture, so moving it leaves them alone.
    ExpectAreas(mosaic, {{101, 103, 333, 217}, {0, 0, 640, 360}});
    // Doubled: exactly doubled.
    mosaic.SetReferenceRect(RECT{0, 0, 1280, 720});
    ExpectAreas(mosaic, {{202, 206, 666, 434}, {0, 0, 1280, 720}});
    // Two thirds, rounded half up.
    mosaic.SetReferenceRect(RECT{0, 0, 853, 480});
    // Width and height scale separately: 202 x 853 / 1280 = 134.6 becomes 135, while 206 x 480 /
    // 720 = 137.3 becomes 137. The area covering the whole picture must still cover it exactly
    // after rounding.
    ExpectAreas(mosaic, {{135, 137, 444, 289}, {0, 0, 853, 480}});
    // A picture without area (a minimised window) keeps the areas as they are.
    mosaic.SetReferenceRect(RECT{0, 0, 0, 0});
    ExpectAreas(mosaic, {{135, 137, 444, 289}, {0, 0, 853, 480}});
    // The empty rectangle is not taken over as the reference either, so the next real size still
    // has a non-zero size to scale from.
    EXPECT_TRUE(Same(mosaic.ReferenceRect(), RECT{0, 0, 853, 480}));
}

TEST(MosaicAreas, AreasStoredBeforeThePictureHadAPlaceAreDropped) {
    DX11MosaicArea mosaic{LoggerHolder()};
    mosaic.AddArea(RECT{10, 10, 100, 100});  // left beyond the empty picture: ignored
    // Left is raised to 0 and right lowered to 0. Left is not beyond right, so the area is stored,
    // unlike the one before it.
    mosaic.AddArea(RECT{-5, 0, 100, 100});   // clipped to no width
    ExpectAreas(mosaic, {{0, 0, 0, 0}});
    // The old reference has no width or height, so there is no ratio by which the stored area
    // could be scaled.
    mosaic.SetReferenceRect(RECT{0, 0, 640, 360});
    EXPECT_EQ(mosaic.AreaCount(), 0u);
    mosaic.AddArea(RECT{10, 10, 100, 100});
    ExpectAreas(mosaic, {{10, 10, 100, 100}});
}

// Pins the order of the checks in Process: an empty area list returns 0 first, then a null source
// returns 0, and only then does a missing Initialize give ERR_FAILED.
TEST_F(MosaicStage, ProcessNeedsInitializeAndAreas) {
    DX11MosaicArea mosaic(Logger());
    EXPECT_EQ(mosaic.Initialize(nullptr), ERR_NO_DEVICE);
    const CpuPicture picture = NoisePicture(64, 32, 3);
    ComPtr<ID3D11Texture2D> source = Texture(picture), target = Texture(CpuPicture(64, 32, 0xFF0000FF));
    auto sourceFrame = TestImageFrame::Create(source.Get()), targetFrame = TestImageFrame::Create(target.Get());
    // No areas: nothing to do, initialised or not; neither frame is touched.
    EXPECT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), 0);
    mosaic.SetReferenceRect(RECT{0, 0, 64, 32});
    mosaic.AddArea(RECT{8, 8, 40, 24});
    EXPECT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), ERR_FAILED);
    // Still not initialised here, and an area is present, so the 0 can only come from the null
    // source.
    EXPECT_EQ(mosaic.Process(nullptr, targetFrame.Get()), 0);
    ASSERT_EQ(mosaic.Initialize(m_gpu.Device()), 0);
    mosaic.ClearAreas();
    EXPECT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), 0);
    EXPECT_EQ(Read(source.Get()).pixels, picture.pixels);
    EXPECT_EQ(Read(target.Get()).pixels, CpuPicture(64, 32, 0xFF0000FF).pixels);
}

TEST_F(MosaicStage, OneAreaLandsInTheTargetTwoComeBackToTheSourceWithBothApplied) {
    // 1920 wide: blocks of 12.8 pixels, anchored at each area's corner.
    const CpuPicture picture = NoisePicture(1920, 40, 11);
    // The two overlap in x from 300 to 400 and y from 10 to 33, so the second pass has to read the
    // output of the first there.
    const RECT first{100, 5, 400, 33}, second{300, 10, 700, 38};
    const CpuPicture once = Pixelate(picture, first);
    // Built from the first result and not from the original picture, to match the order of the
    // passes.
    const CpuPicture twice = Pixelate(once, second);

    DX11MosaicArea mosaic(Logger());
    ASSERT_EQ(mosaic.Initialize(m_gpu.Device()), 0);
    mosaic.SetReferenceRect(RECT{0, 0, 1920, 40});
    mosaic.AddArea(first);
    {
        ComPtr<ID3D11Texture2D> source = Texture(picture), target = Blank(1920, 40);
        auto sourceFrame = TestImageFrame::Create(source.Get()), targetFrame = TestImageFrame::Create(target.Get());
        ASSERT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), 0);
        const CpuPicture result = Read(target.Get());
        // One step of tolerance more is allowed after two passes, as rounding differences can add
        // up.
        EXPECT_TRUE(MatchesPicture(result, once, 2));
        EXPECT_EQ(Read(source.Get()).pixels, picture.pixels);
        // Strict edges: the rows and columns just outside pass through
        // unchanged, the first ones inside take their block's corner sample.
        for (int y = 0; y < 40; ++y) {
            EXPECT_EQ(result.At(99, y), picture.At(99, y));
            EXPECT_EQ(result.At(400, y), picture.At(400, y));
        }
        for (int x = 0; x < 1920; ++x) {
            EXPECT_EQ(result.At(x, 4), picture.At(x, 4));
            EXPECT_EQ(result.At(x, 33), picture.At(x, 33));
        }
        // Blocks start at x = 100 and 112.8. Pixel 112 is still in the first block and takes its
        // colour from 100; pixel 113 is the first in the second block and samples at the
        // fractional position 112.8.
        EXPECT_LE(ChannelDifference(result.At(100, 5), Pack(picture.Sample(100, 5))), 2);
        EXPECT_LE(ChannelDifference(result.At(112, 5), Pack(picture.Sample(100, 5))), 2);
        EXPECT_LE(ChannelDifference(result.At(113, 5), Pack(picture.Sample(112.8, 5))), 2);
    }
    mosaic.AddArea(second);
    {
        // New textures, so that neither frame carries anything over from the single-area run.
        ComPtr<ID3D11Texture2D> source = Texture(picture), target = Blank(1920, 40);
        auto sourceFrame = TestImageFrame::Create(source.Get()), targetFrame = TestImageFrame::Create(target.Get());
        ASSERT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), 0);
        // The first pass draws source to target, the second target back to source. The source
        // therefore ends with both areas, and the target keeps the intermediate picture with just
        // the first.
        EXPECT_TRUE(MatchesPicture(Read(source.Get()), twice, 3));
        EXPECT_TRUE(MatchesPicture(Read(target.Get()), once, 2));
    }
}

TEST_F(MosaicStage, FrameSmallerThanItsTextureIsMappedOneToOne) {
    const CpuPicture picture = NoisePicture(300, 20, 5);
    // The green fill marks what no pass has written; the check below looks for it outside the
    // frame.
    ComPtr<ID3D11Texture2D> source = Texture(picture), target = Texture(CpuPicture(300, 20, 0xFF00FF00));
    auto sourceFrame = TestImageFrame::Create(source.Get(), 200, 16);
    auto targetFrame = TestImageFrame::Create(target.Get(), 200, 16);
    DX11MosaicArea mosaic(Logger());
    ASSERT_EQ(mosaic.Initialize(m_gpu.Device()), 0);
    mosaic.SetReferenceRect(RECT{0, 0, 200, 16});
    mosaic.AddArea(RECT{10, 2, 150, 14});
    ASSERT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), 0);
    // Blocks follow the texture's width (2 pixels); outside the frame's
    // 200 x 16 the target keeps what it had.
    const CpuPicture expected = Pixelate(picture, RECT{10, 2, 150, 14});
    const CpuPicture result = Read(target.Get());
    // Counted and checked once, so a wrong picture gives one failure rather than up to 6000.
    int mismatches = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 300; ++x) {
            const uint32_t want = (x < 200 && y < 16) ? expected.At(x, y) : 0xFF00FF00u;
            if (ChannelDifference(result.At(x, y), want) > 2) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(MosaicStage, AreasAreMappedThroughThePlacementTheFrameIsShownWith) {
    // A 64 x 32 frame shown in a 64 x 32 rectangle; the area (8, 4)-(24, 20)
    // of what the viewer sees lies, in the frame, where each placement puts
    // it (worked out by hand from the corners the viewer sees).
    const CpuPicture picture = NoisePicture(64, 32, 23);
    const RECT area{8, 4, 24, 20};
    const struct {
        const char* name;
        AreaPlacement placement;
        RECT inFrame;
    } cases[] = {
        {"upright", {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f}, {8, 4, 24, 20}},
        {"mirrored", {1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f}, {40, 4, 56, 20}},
        {"flipped", {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, -1.0f}, {8, 12, 24, 28}},
        // A quarter turn: the viewer's top-left corner shows the frame's
        // bottom-left, the top edge runs up the frame's left edge.
        {"turned", {0.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f}, {8, 20, 40, 28}},
        // The middle half of the width shown (a crop): a quarter of the
        // viewer's width is an eighth of the frame's.
        {"cropped", {0.25f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f}, {20, 4, 28, 20}},
    };
    DX11MosaicArea mosaic(Logger());
    ASSERT_EQ(mosaic.Initialize(m_gpu.Device()), 0);
    mosaic.SetReferenceRect(RECT{100, 50, 164, 82});
    mosaic.AddArea(RECT{area.left + 100, area.top + 50, area.right + 100, area.bottom + 50});
    for (const auto& c : cases) {
        ComPtr<ID3D11Texture2D> source = Texture(picture), target = Blank(64, 32);
        auto sourceFrame = TestImageFrame::Create(source.Get()), targetFrame = TestImageFrame::Create(target.Get());
        ASSERT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get(), c.placement), 0) << c.name;
        EXPECT_TRUE(MatchesPicture(Read(target.Get()), Pixelate(picture, c.inFrame), 2)) << c.name;
    }
}

TEST_F(MosaicStage, ANewDeviceGetsItsOwnProgramsAndAFailedMapStopsThePasses) {
    DX11MosaicArea mosaic(Logger());
    ASSERT_EQ(mosaic.Initialize(m_gpu.Device()), 0);
    mosaic.SetReferenceRect(RECT{0, 0, 300, 20});
    mosaic.AddArea(RECT{20, 4, 200, 18});

    D3DTestDevice second;
    ASSERT_TRUE(second.Valid());
    ASSERT_EQ(mosaic.Initialize(second.Device()), 0);
    const CpuPicture picture = NoisePicture(300, 20, 8);
    ComPtr<ID3D11Texture2D> source = Texture(picture, &second), target = Blank(300, 20, &second);
    auto sourceFrame = TestImageFrame::Create(source.Get()), targetFrame = TestImageFrame::Create(target.Get());
    ASSERT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), 0);
    EXPECT_TRUE(MatchesPicture(Read(target.Get(), &second), Pixelate(picture, RECT{20, 4, 200, 18}), 2));

    RefuseCalls(second.Context(), Slots::Context::kMap, &RefusingMap, E_OUTOFMEMORY,
                [&] { EXPECT_EQ(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), ERR_MAP); });
    EXPECT_TRUE(LoggedError(L"DX11MosaicArea", L"DX11MosaicArea::Process", L"ID3D11DeviceContext::Map failed: hr = -2147024882"));
}

// A size mismatch between the frames ends the process instead of returning an error code, so
// callers must pass frames of equal size.
TEST_F(MosaicStage, TargetOfAnotherSizeIsABrokenPromise) {
    DX11MosaicArea mosaic(Logger());
    ASSERT_EQ(mosaic.Initialize(m_gpu.Device()), 0);
    mosaic.SetReferenceRect(RECT{0, 0, 64, 32});
    mosaic.AddArea(RECT{8, 8, 40, 24});
    ComPtr<ID3D11Texture2D> source = Blank(64, 32), target = Blank(32, 32);
    auto sourceFrame = TestImageFrame::Create(source.Get()), targetFrame = TestImageFrame::Create(target.Get());
    // EXPECT_EXIT runs the call in a child process, which must exit with code 3 and print the
    // message to stderr. The number in brackets is matched as any digits, so edits to the source
    // do not break the test.
    EXPECT_EXIT(mosaic.Process(sourceFrame.Get(), targetFrame.Get()), ::testing::ExitedWithCode(3),
                "OnFatalError: DX11MosaicArea\\(\\d+\\): OrvaMediaAPI::Impl::DX11MosaicArea::Process");
}

}  // namespace
