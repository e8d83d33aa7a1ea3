// Paint on the real device: the picture read back from the canvas, compared
// with where the placement rules put each quadrant of a pattern frame.
#include <gtest/gtest.h>

#include <vector>

#include "OrvaResultCodes.h"
#include "frame/MultithreadLock.h"
#include "tests/present/PresenterFixture.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using namespace PresenterTest;

namespace {

// Which texture corner each corner of the destination shows, as quadrant
// colours: top-left, top-right, bottom-left, bottom-right.
struct Corners {
    // The field names a corner of the destination rectangle and the value is the colour expected
    // there, so a quarter turn is written as the quadrants that arrive at the top left, top right,
    // bottom left and bottom right, in that order.
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};
// The identity mapping, also expected where transformations cancel out, such as a half turn that
// is mirrored and flipped.
constexpr Corners kUpright{kTopLeft, kTopRight, kBottomLeft, kBottomRight};

// Checks the centre of each quarter of `rect` (well away from the bilinear
// seams) and that every pixel outside `rect` still holds the clear colour.
void ExpectPicture(const OrvaTest::Readback& canvas, const RECT& rect, const Corners& corners, const char* what) {
    // A fatal assertion leaves this helper but not the test that called it, so a caller carries on
    // after an empty readback. It stands first because the probes below index into the pixels.
    ASSERT_FALSE(canvas.Empty());
    const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The probes sit at one and three quarters of the width and height, while the colours meet at
    // one half. For {0, 30, 320, 210} the size is 320 x 180 and the probes are (80, 75), (240,
    // 75), (80, 165) and (240, 165).
    const struct {
        LONG x, y;
        uint32_t colour;
        const char* name;
    } probes[] = {
        {rect.left + w / 4, rect.top + h / 4, corners.topLeft, "top-left"},
        {rect.left + 3 * w / 4, rect.top + h / 4, corners.topRight, "top-right"},
        {rect.left + w / 4, rect.top + 3 * h / 4, corners.bottomLeft, "bottom-left"},
        {rect.left + 3 * w / 4, rect.top + 3 * h / 4, corners.bottomRight, "bottom-right"},
    };
    for (const auto& probe : probes) {
        uint32_t pixel = canvas.Pixel32(UINT(probe.x), UINT(probe.y));
        EXPECT_TRUE(Near(pixel, probe.colour)) << what << ", " << probe.name << ": " << Hex(pixel) << " instead of "
                                               << Hex(probe.colour);
    }
    size_t outside = 0;
    for (UINT y = 0; y < canvas.height; ++y) {
        for (UINT x = 0; x < canvas.width; ++x) {
            // Right and bottom are exclusive, as usual for a RECT. The casts keep the comparison
            // signed, so a rectangle with a negative left or top edge would still compare
            // correctly.
            bool inside = LONG(x) >= rect.left && LONG(x) < rect.right && LONG(y) >= rect.top && LONG(y) < rect.bottom;
            // The comparison is exact, so even a faint blend into the surroundings counts as a
            // drawn pixel.
            if (!inside && canvas.Pixel32(x, y) != kCanvasClear) ++outside;
        }
    }
    EXPECT_EQ(outside, 0u) << what << ": pixels drawn outside the rectangle";
    // The rectangle's own border rows and columns are drawn.
    EXPECT_NE(canvas.Pixel32(UINT(rect.left), UINT(rect.top)), kCanvasClear) << what;
    // The last pixel inside is one before the exclusive edge. Two opposite corners being drawn,
    // together with nothing drawn outside, pin the rectangle to the exact pixel on its four sides.
    EXPECT_NE(canvas.Pixel32(UINT(rect.right - 1), UINT(rect.bottom - 1)), kCanvasClear) << what;
}

// An in-place effect that only remembers the output frame it was given.
ComPtr<TestEffect> OutputFrameSpy(IImagePresenter* presenter) {
    // The null journal is allowed because the effect checks it before noting a call; these tests
    // read the list of processed frames instead.
    ComPtr<TestEffect> spy = ComPtr<TestEffect>::Attach(TestEffect::Create("spy", nullptr));
    // The type is set before the effect is added, since a new TestEffect starts as a filter. As an
    // in-place effect it receives the output frame as its source and a null target.
    spy->type = IMAGE_EFFECT_TYPE_IN_PLACE;
    // A non-fatal check is needed here: the fatal form returns without a value, which does not
    // compile in a function that returns a pointer.
    EXPECT_EQ(presenter->AddImageEffect(-1, spy.Get()), 0);
    return spy;
}

class PresenterPaint : public PresenterFixture {};

// A 160 x 90 frame on a 320 x 240 canvas. Fit scales by min(320/160, 240/90) = 2 to 320 x 180,
// leaving (240 - 180) / 2 = 30 rows above and below. Original size centres 160 x 90 at (80, 75).
// Fill scales by 240/90 and shows the middle 120 of the 160 columns, so the colours still meet in
// the centre and the upright corners hold.
TEST_F(PresenterPaint, EachDisplayModePlacesThePictureInItsRectangle) {
    const struct {
        uint32_t mode;
        RECT rect;
    } cases[] = {
        {DISPLAY_MODE_FIT, {0, 30, 320, 210}},     {DISPLAY_MODE_FILL, {0, 0, 320, 240}},
        {DISPLAY_MODE_STRETCH, {0, 0, 320, 240}},  {DISPLAY_MODE_BOX_16_9, {0, 30, 320, 210}},
        {DISPLAY_MODE_BOX_4_3, {0, 0, 320, 240}},  {DISPLAY_MODE_ORIGINAL, {80, 75, 240, 165}},
    };
    ComPtr<IImageFrame> frame = PatternFrame(160, 90);
    // Handed over once: the presenter keeps the frame from paint to paint, and a changed display
    // mode applies to the next paint without a new hand-over.
    Hand(frame.Get());
    for (const auto& c : cases) {
        // A new canvas for each mode, because pixels left by a larger rectangle would count as
        // drawn outside a smaller one.
        ComPtr<DX11Canvas> canvas = MakeCanvas(320, 240);
        ASSERT_EQ(m_presenter->SetDisplayMode(c.mode), 0);
        ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
        ExpectPicture(Read(canvas.Get()), c.rect, kUpright, ("mode " + std::to_string(c.mode)).c_str());
    }
}

// Turned, 1280 x 720 becomes 720 x 1280 and is fitted by height: 720 x 1080 / 1280 = 607.5, cut to
// 607. The left edge is (1920 - 607) / 2 = 656.5, cut to 656, and the right edge is 656 + 607 =
// 1263. The expected numbers therefore depend on rounding down in both steps.
TEST_F(PresenterPaint, QuarterTurnPutsTheTexturesBottomLeftAtTheTopLeft) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(1920, 1080);
    ComPtr<TestEffect> spy = OutputFrameSpy(m_presenter.Get());
    Hand(PatternFrame(1280, 720).Get());
    ASSERT_EQ(m_presenter->SetRotation(ROTATION_90), 0);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);

    ExpectPicture(Read(canvas.Get()), RECT{656, 0, 1263, 1080}, Corners{kBottomLeft, kTopLeft, kBottomRight, kTopRight},
                  "rotation 1");
    ASSERT_EQ(spy->processed.size(), 1u);
    // The output frame has the size of the placed picture, not of the canvas, which is 1920 wide
    // here.
    SIZE output = spy->processed[0].first->GetSize();
    EXPECT_EQ(output.cx, 607);
    EXPECT_EQ(output.cy, 1080);
}

// The frame's flip attribute and the presenter's flip setting cancel each other when both are on,
// and an attribute value of 2 has no effect. A half turn equals a mirror plus a flip, so adding
// both restores the upright picture.
TEST_F(PresenterPaint, MirrorFlipAndTheFramesOwnFlip) {
    const struct {
        const char* name;
        uint32_t rotation, mirror, flip, frameFlip;
        Corners expected;
    } cases[] = {
        {"mirror", 0, 1, 0, 0, {kTopRight, kTopLeft, kBottomRight, kBottomLeft}},
        {"flip", 0, 0, 1, 0, {kBottomLeft, kBottomRight, kTopLeft, kTopRight}},
        {"frame's flip", 0, 0, 0, 1, {kBottomLeft, kBottomRight, kTopLeft, kTopRight}},
        {"frame's flip undone by the setting", 0, 0, 1, 1, kUpright},
        {"frame flip value other than 1", 0, 0, 0, 2, kUpright},
        {"half turn mirrored and flipped", 2, 1, 1, 0, kUpright},
        {"half turn", 2, 0, 0, 0, {kBottomRight, kBottomLeft, kTopRight, kTopLeft}},
    };
    for (const auto& c : cases) {
        // A new frame per case, because the attribute is set only when the case has one; a reused
        // frame would carry the flip of an earlier case along.
        ComPtr<IImageFrame> frame = PatternFrame(160, 90);
        if (c.frameFlip) frame->GetAttributes()->SetUINT32(ATTR_FLIP, c.frameFlip);
        Hand(frame.Get());
        // The settings stay in the presenter between paints, so each case sets the three of them,
        // zeros included.
        ASSERT_EQ(m_presenter->SetRotation(c.rotation), 0);
        ASSERT_EQ(m_presenter->SetMirror(c.mirror), 0);
        ASSERT_EQ(m_presenter->SetFlip(c.flip), 0);
        ComPtr<DX11Canvas> canvas = MakeCanvas(320, 180);
        ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
        ExpectPicture(Read(canvas.Get()), RECT{0, 0, 320, 180}, c.expected, c.name);
    }
}

// A square frame of random texels painted 1:1: every canvas pixel must be
// exactly the texel the turn, mirror and flip bring there (any half-texel
// slip would blend neighbours).
TEST_F(PresenterPaint, OneToOnePaintMatchesTheCpuMappingTexelForTexel) {
    // The frame and the canvas are equal squares, so a quarter turn also covers the canvas without
    // scaling and leaves no borders to handle.
    constexpr int N = 64;
    std::vector<uint32_t> texels(size_t(N) * N);
    uint32_t seed = 12345;
    for (uint32_t& texel : texels) {
        // The fixed seed makes a failure repeatable, and the unsigned arithmetic wraps by
        // definition. The shift drops the low bits, which vary least in such a generator, and
        // leaves the top byte free for an opaque alpha.
        seed = seed * 1664525u + 1013904223u;
        texel = 0xFF000000u | (seed >> 8);
    }
    // The solid frame only provides a texture of the right size; its contents are replaced just
    // below.
    ComPtr<IImageFrame> frame = SolidFrame(N, N, 0);
    {
        // The inner block releases the texture reference and the context lock before the presenter
        // starts painting.
        ComPtr<ID3D11Texture2D> texture;
        frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
        MultithreadLock lock(Context());
        // The null box means the whole texture; N * 4 is the byte length of one row of 32-bit
        // texels, and the depth pitch has no meaning for a 2D texture.
        Context()->UpdateSubresource(texture.Get(), 0, nullptr, texels.data(), N * 4, 0);
    }
    auto texel = [&](int x, int y) { return texels[size_t(y) * N + x]; };
    // Where the canvas pixel (x, y) comes from, turning first, then the
    // mirror, then the flip, all on screen.
    auto expected = [&](uint32_t rotation, bool mirror, bool flip, int x, int y) {
        // The mapping runs backwards, from the screen to the texture, so the steps are undone in
        // reverse order: flip, then mirror, then the turn. Swapping the turn with the others would
        // give wrong texels for quarter turns.
        if (flip) y = N - 1 - y;
        if (mirror) x = N - 1 - x;
        switch (rotation) {
            // With a quarter turn, canvas pixel (0, 0) reads texel (0, 63), the bottom left. If it
            // is mirrored too, x first becomes 63 and the pixel reads texel (0, 0).
            case 1: return texel(y, N - 1 - x);
            case 2: return texel(N - 1 - x, N - 1 - y);
            case 3: return texel(N - 1 - y, x);
            default: return texel(x, y);
        }
    };
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
        for (int variant = 0; variant < 4; ++variant) {
            // Bit 0 of the variant is the mirror and bit 1 the flip, so with the four rotations 16
            // combinations are painted.
            const bool mirror = variant & 1, flip = variant & 2;
            Hand(frame.Get());
            ASSERT_EQ(m_presenter->SetRotation(rotation), 0);
            ASSERT_EQ(m_presenter->SetMirror(mirror), 0);
            ASSERT_EQ(m_presenter->SetFlip(flip), 0);
            ComPtr<DX11Canvas> canvas = MakeCanvas(N, N);
            ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
            OrvaTest::Readback pixels = Read(canvas.Get());
            // Mismatches are counted and checked once per combination; a check per pixel could
            // print 4096 messages for a single wrong turn.
            int wrong = 0;
            for (int y = 0; y < N; ++y) {
                for (int x = 0; x < N; ++x) wrong += Near(pixels.Pixel32(x, y), expected(rotation, mirror, flip, x, y), 1) ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0) << "rotation " << rotation << ", mirror " << mirror << ", flip " << flip;
        }
    }
}

// Two quarter turns, one from the frame and one from the setting, make a half turn. That keeps the
// 16:9 shape and fills the canvas, whereas a single quarter turn would leave a narrow upright
// picture with borders.
TEST_F(PresenterPaint, FramesOwnRotationAddsToTheSetting) {
    ComPtr<IImageFrame> frame = PatternFrame(160, 90);
    frame->GetAttributes()->SetUINT32(ATTR_ROTATION, ROTATION_90);
    Hand(frame.Get());
    ASSERT_EQ(m_presenter->SetRotation(ROTATION_90), 0);
    ComPtr<DX11Canvas> canvas = MakeCanvas(320, 180);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ExpectPicture(Read(canvas.Get()), RECT{0, 0, 320, 180}, Corners{kBottomRight, kBottomLeft, kTopRight, kTopLeft},
                  "two quarter turns");
}

// A nonzero tag on the canvas takes precedence over the presenter's mode, which stays at fit
// throughout. Were the stretch tag ignored, the picture would start at row 30 and the check of the
// rectangle's corner pixel at (0, 0) would fail.
TEST_F(PresenterPaint, CanvasTagOverridesTheDisplayMode) {
    Hand(PatternFrame(160, 90).Get());
    ASSERT_EQ(m_presenter->SetDisplayMode(DISPLAY_MODE_FIT), 0);

    ComPtr<DX11Canvas> stretched = MakeCanvas(320, 240, DISPLAY_MODE_STRETCH);
    ASSERT_EQ(m_layer->Paint(stretched.Get()), 0);
    ExpectPicture(Read(stretched.Get()), RECT{0, 0, 320, 240}, kUpright, "tag 3");

    ComPtr<DX11Canvas> native = MakeCanvas(320, 240, DISPLAY_MODE_ORIGINAL);
    ASSERT_EQ(m_layer->Paint(native.Get()), 0);
    ExpectPicture(Read(native.Get()), RECT{80, 75, 240, 165}, kUpright, "tag 6");

    // A tag that names no mode is placed as a fitted picture.
    ComPtr<DX11Canvas> unknown = MakeCanvas(320, 240, 9);
    ASSERT_EQ(m_layer->Paint(unknown.Get()), 0);
    ExpectPicture(Read(unknown.Get()), RECT{0, 30, 320, 210}, kUpright, "tag 9");
}

// The square frame is shown twice as wide as high: 320 x 160 on the 320 x 320 canvas, so (320 -
// 160) / 2 = 80 rows stay clear above and below.
TEST_F(PresenterPaint, AspectRatioWidensThePicture) {
    ComPtr<IImageFrame> frame = PatternFrame(160, 160);
    frame->GetAttributes()->SetUINT32(ATTR_ASPECT_NUMERATOR, 2);
    frame->GetAttributes()->SetUINT32(ATTR_ASPECT_DENOMINATOR, 1);
    Hand(frame.Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(320, 320);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ExpectPicture(Read(canvas.Get()), RECT{0, 80, 320, 240}, kUpright, "2:1");
}

// The spy gives access to the output frame, whose attributes are rebuilt for each paint: the
// source's size and its stamp, if it has one, are set, while a key the host put on the source
// frame or on the output frame itself is gone.
TEST_F(PresenterPaint, OutputFrameHasThePictureSizeAndOnlyTheSourceAttributes) {
    const GUID kHostKey = {0x1D0C1E7A, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
    ComPtr<TestEffect> spy = OutputFrameSpy(m_presenter.Get());
    ComPtr<IImageFrame> frame = PatternFrame(1280, 720);
    frame->GetAttributes()->SetUINT64(ATTR_FRAME_STAMP, 0x123456789ULL);
    frame->GetAttributes()->SetUINT32(kHostKey, 5);  // not carried over
    Hand(frame.Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(1920, 1080);

    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ASSERT_EQ(spy->processed.size(), 1u);
    // The spy records plain pointers and holds no reference, so the frame is used while the
    // presenter still has it.
    IImageFrame* output = spy->processed[0].first;
    EXPECT_EQ(spy->processed[0].second, nullptr);
    SIZE size = output->GetSize();
    EXPECT_EQ(size.cx, 1920);
    EXPECT_EQ(size.cy, 1080);
    OrvaPlayer::Common::IAttributes* attributes = output->GetAttributes();
    uint32_t width = 0, height = 0;
    uint64_t stamp = 0;
    EXPECT_EQ(attributes->GetUINT32(ATTR_SOURCE_WIDTH, &width), 0);
    EXPECT_EQ(attributes->GetUINT32(ATTR_SOURCE_HEIGHT, &height), 0);
    EXPECT_EQ(attributes->GetUINT64(ATTR_FRAME_STAMP, &stamp), 0);
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 720u);
    EXPECT_EQ(stamp, 0x123456789ULL);
    EXPECT_FALSE(attributes->HasKey(kHostKey));
    ExpectPicture(Read(canvas.Get()), RECT{0, 0, 1920, 1080}, kUpright, "1280x720 on 1920x1080");

    // What the output frame held before a paint does not survive it; a frame
    // without a stamp leaves none behind.
    attributes->SetUINT32(kHostKey, 1);
    Hand(PatternFrame(1280, 720).Get());
    // The 4:3 box is 1080 x 4 / 3 = 1440 wide, so this paint needs an output frame of another size
    // than the 1920 of the first.
    ASSERT_EQ(m_presenter->SetDisplayMode(DISPLAY_MODE_BOX_4_3), 0);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ASSERT_EQ(spy->processed.size(), 2u);
    // Read the frame and its attributes again here: with the size changed, the pointers taken
    // after the first paint may no longer refer to the current output frame.
    output = spy->processed[1].first;
    size = output->GetSize();
    EXPECT_EQ(size.cx, 1440);
    EXPECT_EQ(size.cy, 1080);
    EXPECT_FALSE(output->GetAttributes()->HasKey(kHostKey));
    EXPECT_FALSE(output->GetAttributes()->HasKey(ATTR_FRAME_STAMP));
    EXPECT_TRUE(output->GetAttributes()->HasKey(ATTR_SOURCE_WIDTH));
}

// Two paints at one size must hand the effect the same frame object, so no new frame is made per
// paint. The third canvas is larger and must bring a frame of its size.
TEST_F(PresenterPaint, OutputFrameIsKeptWhileSizeAndFormatStay) {
    ComPtr<TestEffect> spy = OutputFrameSpy(m_presenter.Get());
    Hand(PatternFrame(160, 90).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(320, 180);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    ComPtr<DX11Canvas> larger = MakeCanvas(640, 360);
    ASSERT_EQ(m_layer->Paint(larger.Get()), 0);
    ASSERT_EQ(spy->processed.size(), 3u);
    EXPECT_EQ(spy->processed[0].first, spy->processed[1].first);
    // The size is checked rather than the pointer being different, since a new frame may be
    // allocated at the address of a released one.
    SIZE size = spy->processed[2].first->GetSize();
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 360);
}

// The blend state mixes the picture into the canvas only; the output frame
// always receives the new picture alone, so nothing of an earlier frame shows.
TEST_F(PresenterPaint, AlphaBlendMixesIntoTheCanvasOnly) {
    // This call returns the state now in force, not a result code, hence 1 here and 0 when it is
    // switched off below.
    ASSERT_EQ(m_presenter->SetAlphaBlend(1), 1);
    ComPtr<DX11Canvas> canvas = MakeCanvas(64, 64);
    Hand(SolidFrame(64, 64, 0x80FF0000).Get());  // half-transparent red
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);

    Hand(SolidFrame(64, 64, 0x8000FF00).Get());  // half-transparent green
    // The refill removes the first paint's red from the canvas, so red in the next result could
    // come only from an earlier picture kept elsewhere.
    FillCanvas(canvas.Get(), 0xFF0000FF);        // opaque blue
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    // colour = green x 128/255 + blue x 127/255; alpha = source alpha.
    const uint32_t expected = 0x8000807F;
    uint32_t pixel = Read(canvas.Get()).Pixel32(32, 32);
    EXPECT_TRUE(Near(pixel, expected)) << Hex(pixel);

    ASSERT_EQ(m_presenter->SetAlphaBlend(0), 0);
    FillCanvas(canvas.Get(), 0xFF0000FF);
    // The same green frame without blending: its four channels replace the canvas pixel, the alpha
    // of 0x80 included, and no blue remains.
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    pixel = Read(canvas.Get()).Pixel32(32, 32);
    EXPECT_TRUE(Near(pixel, 0x8000FF00)) << Hex(pixel);
}

// Fill crops the picture as it is shown: turned and aspect-corrected. Each
// frame carries a red band on the side that must (or must not) be cropped.
TEST_F(PresenterPaint, FillCropsThePictureAsItIsShown) {
    // Makes a green frame with a red band, over the leftmost columns or the topmost rows. The
    // source buffer covers the whole frame although only the band is copied, so the row pitch is
    // the frame's full width in both cases. The box ends are exclusive, and a 2D texture needs a
    // depth from 0 to 1.
    auto banded = [&](int width, int height, bool columns, int band) {
        ComPtr<IImageFrame> frame = SolidFrame(width, height, kTopRight);
        ComPtr<ID3D11Texture2D> texture;
        frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
        std::vector<uint32_t> red(size_t(width) * height, kTopLeft);
        D3D11_BOX box = {0, 0, 0, UINT(columns ? band : width), UINT(columns ? height : band), 1};
        MultithreadLock lock(Context());
        Context()->UpdateSubresource(texture.Get(), 0, &box, red.data(), UINT(width * 4), 0);
        return frame;
    };
    auto countRed = [&](DX11Canvas* canvas) {
        OrvaTest::Readback pixels = Read(canvas);
        size_t count = 0;
        for (UINT y = 0; y < pixels.height; ++y)
            for (UINT x = 0; x < pixels.width; ++x) count += Near(pixels.Pixel32(x, y), kTopLeft, 40) ? 1 : 0;
        return count;
    };
    ASSERT_EQ(m_presenter->SetDisplayMode(DISPLAY_MODE_FILL), 0);

    // 160 x 90 turned a quarter: the long side runs down the 180-pixel canvas
    // height, so about a third is cut from each end of it, the red 30 % too.
    Hand(banded(160, 90, true, 48).Get());
    // Turned, the picture is 90 x 160 and is scaled by 320/90 to fill the width. The 180 canvas
    // rows then show about 50.6 of the 160 texels, cutting about 54.7 from each end, more than the
    // 48 red ones. A crop worked out from the unturned 16:9 shape would cut nothing and leave the
    // red visible.
    ASSERT_EQ(m_presenter->SetRotation(ROTATION_90), 0);
    ComPtr<DX11Canvas> turned = MakeCanvas(320, 180);
    ASSERT_EQ(m_layer->Paint(turned.Get()), 0);
    EXPECT_EQ(countRed(turned.Get()), 0u);
    // An empty canvas has no red either, so this confirms that the picture was drawn up to the
    // top.
    EXPECT_TRUE(Near(Read(turned.Get()).Pixel32(160, 2), kTopRight));

    // 90 x 90 stored, shown 16:9: it fits a 16:9 canvas uncropped, so the red
    // top 20 % is all there.
    ASSERT_EQ(m_presenter->SetRotation(ROTATION_NONE), 0);
    // Going by the stored square shape, fill would cut about 19.7 of the 90 rows from the top and
    // with them the 18 red ones. At 16:9 nothing is cut.
    ComPtr<IImageFrame> anamorphic = banded(90, 90, false, 18);
    anamorphic->GetAttributes()->SetUINT32(ATTR_ASPECT_NUMERATOR, 16);
    anamorphic->GetAttributes()->SetUINT32(ATTR_ASPECT_DENOMINATOR, 9);
    Hand(anamorphic.Get());
    ComPtr<DX11Canvas> wide = MakeCanvas(320, 180);
    ASSERT_EQ(m_layer->Paint(wide.Get()), 0);
    EXPECT_TRUE(Near(Read(wide.Get()).Pixel32(160, 2), kTopLeft));
    // The 18 red rows are doubled to 36 across 320 columns, 11520 pixels. The margin of three rows
    // allows for the blended seam between red and green.
    EXPECT_NEAR(double(countRed(wide.Get())), 320.0 * 36, 320.0 * 3);
}

// A ratio whose width would overflow is no ratio: the frame keeps its shape.
TEST_F(PresenterPaint, RatioThatWouldOverflowDrawsTheFrameAsItIs) {
    // 64 x 2147483647 does not fit in 32 bits. The paint still succeeds, and the square frame
    // covers the square canvas as if it had no ratio.
    ComPtr<DX11Canvas> canvas = MakeCanvas(64, 64);
    ComPtr<IImageFrame> frame = PatternFrame(64, 64);
    frame->GetAttributes()->SetUINT32(ATTR_ASPECT_NUMERATOR, 0x7FFFFFFF);
    frame->GetAttributes()->SetUINT32(ATTR_ASPECT_DENOMINATOR, 1);
    Hand(frame.Get());
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    ExpectPicture(Read(canvas.Get()), RECT{0, 0, 64, 64}, kUpright, "ratio 2147483647:1");
}

// With nothing working on the output frame and a picture already at its
// destination size, Paint draws the picture into the canvas in one draw. The
// pixels must be exactly those of the two draws through the output frame,
// which an enabled effect that changes nothing brings back.
TEST_F(PresenterPaint, OneDrawIntoTheCanvasGivesThePixelsOfTwo) {
    struct Case {
        const char* what;
        SIZE frame, canvas;
        uint32_t mode, rotation;
        bool mirror, flip, blend;
        DXGI_FORMAT format;
        int32_t aspect;  // width : 1 when not 0
        bool oneDraw;
    };
    constexpr DXGI_FORMAT kBgra = DXGI_FORMAT_B8G8R8A8_UNORM;
    // One draw is expected where the picture lands at its own size, such as 96 x 54 in the 16:9
    // box of a 96 x 64 canvas. The last four cases take two: a quarter turn, even of a square that
    // needs no scaling; 80 x 45 enlarged to 96 x 54; a 2:1 picture cropped to a square; and a 120
    // x 80 picture that exceeds the canvas by 12 columns and 8 rows on each side.
    const Case cases[] = {
        {"fit", {96, 64}, {96, 64}, DISPLAY_MODE_FIT, 0, false, false, false, kBgra, 0, true},
        {"fill of the canvas's shape", {96, 64}, {96, 64}, DISPLAY_MODE_FILL, 0, false, false, false, kBgra, 0, true},
        {"stretch", {96, 64}, {96, 64}, DISPLAY_MODE_STRETCH, 0, false, false, false, kBgra, 0, true},
        {"16:9 box", {96, 54}, {96, 64}, DISPLAY_MODE_BOX_16_9, 0, false, false, false, kBgra, 0, true},
        {"4:3 box", {80, 60}, {96, 60}, DISPLAY_MODE_BOX_4_3, 0, false, false, false, kBgra, 0, true},
        {"native size", {40, 30}, {96, 64}, DISPLAY_MODE_ORIGINAL, 0, false, false, false, kBgra, 0, true},
        {"half turn, mirrored, flipped", {96, 64}, {96, 64}, DISPLAY_MODE_FIT, 2, true, true, false, kBgra, 0, true},
        {"blended into an R8G8B8A8 canvas", {96, 64}, {96, 64}, DISPLAY_MODE_FIT, 0, false, true, true,
         DXGI_FORMAT_R8G8B8A8_UNORM, 0, true},
        {"quarter turn of a square", {64, 64}, {64, 64}, DISPLAY_MODE_FIT, 1, false, false, false, kBgra, 0, false},
        {"fit, scaled", {80, 45}, {96, 64}, DISPLAY_MODE_FIT, 0, false, false, false, kBgra, 0, false},
        {"fill, cropped", {64, 64}, {64, 64}, DISPLAY_MODE_FILL, 0, false, false, false, kBgra, 2, false},
        {"native size, larger than the canvas", {120, 80}, {96, 64}, DISPLAY_MODE_ORIGINAL, 0, false, false, false,
         kBgra, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IImageFrame> frame = NoiseFrame(c.frame.cx, c.frame.cy);
        if (c.aspect) {
            frame->GetAttributes()->SetUINT32(ATTR_ASPECT_NUMERATOR, uint32_t(c.aspect));
            frame->GetAttributes()->SetUINT32(ATTR_ASPECT_DENOMINATOR, 1);
        }
        ASSERT_EQ(m_presenter->SetDisplayMode(c.mode), 0);
        ASSERT_EQ(m_presenter->SetRotation(c.rotation), 0);
        ASSERT_EQ(m_presenter->SetMirror(c.mirror), 0);
        ASSERT_EQ(m_presenter->SetFlip(c.flip), 0);
        m_presenter->SetAlphaBlend(c.blend);
        int straightDraws = 0, twoDraws = 0;
        // This route must have no effect in the array. The helper for the second route removes its
        // idle effect again, so the next case starts without one.
        const OrvaTest::Readback straight = PaintCounted(frame.Get(), c.canvas, c.format, &straightDraws);
        const OrvaTest::Readback through = PaintThroughOutputFrame(frame.Get(), c.canvas, c.format, &twoDraws);

        EXPECT_EQ(straightDraws, c.oneDraw ? 1 : 2);
        // Checks that the reference really went through the output frame; otherwise the one-draw
        // cases would compare a route with itself.
        EXPECT_EQ(twoDraws, 2);
        // Both readbacks must hold pixels, or the count of differences below would prove nothing.
        ASSERT_FALSE(straight.Empty());
        ASSERT_FALSE(through.Empty());
        // No tolerance here: the noise has varied alpha values too, so a slip of part of a texel
        // or an unwanted blend shows up as differing pixels.
        EXPECT_EQ(CountDifferent(straight, through), 0u);
    }
}

}  // namespace
