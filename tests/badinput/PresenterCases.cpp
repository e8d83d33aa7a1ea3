// Random presenter settings, frames, canvases and mosaic areas, each group
// of calls followed by a paint into an off-screen canvas that is then
// captured: display modes and rotations inside and outside their ranges,
// mirror and flip words, frame rotation, flip and aspect attributes, canvas
// tags, GetDisplayRect with any canvas size, and mosaic rectangles
// anywhere. Every refused value must come back as a result code with its
// message, and the picture must stay inside its rectangle and fill it.
//
// Broken promises of the host stay out of the loop (PreconditionDeathTest.cpp
// lists them with their death tests).
#include <algorithm>
#include <vector>

#include "IMemoryBuffer.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "host/objects/ImageFrameSource.h"
#include "tests/badinput/BadInputHost.h"
#include "tests/badinput/CaseRun.h"
#include "tests/badinput/GuardedArray.h"
#include "tests/support/CapturedBmp.h"

namespace BadInput {
namespace {

using namespace OrvaMediaAPI;

// Both tests drive one presenter through a loop of seeded cases, and what a case sets stays in
// force for the next. A case draws its settings and describes them, makes the calls and checks
// each answer, then gives the presenter a new frame with HandFrame. PaintAndCapture clears a
// canvas, paints it and reads it back, and ExpectPictureExactlyIn compares the result with the
// rectangle from GetDisplayRect. That comparison works because no frame pixel ever has the
// background colour. The first test makes a canvas for each case; the second keeps canvas, display
// mode and mosaic areas over blocks of ten.
constexpr int kModeCases = 1000;
constexpr int kMosaicCases = 1000;
// Must stay the same grey as kBackground. Its red of 0x40 also has to remain below 0x80, the least
// red HandFrame gives a pixel.
constexpr uint32_t kClearColour = 0x00404040;  // 0x00BBGGRR
constexpr uint32_t kBackground = 0xFF404040;   // as captured, 0xAARRGGBB

// Three draws in four lie in 0..usualLimit, the limit included; the others come from the edge
// list. An edge can still be a legal value (7 with a limit of 7 or 8), so callers have to judge
// the value itself and not how it was drawn.
uint32_t AnyWord(Random& random, uint32_t usualLimit) {
    if (random.Percent(75)) return static_cast<uint32_t>(random.Between(0, static_cast<int32_t>(usualLimit)));
    const uint32_t edges[] = {7, 0xFFFFFFFFu, 0x80000000u, 4, 100};
    return random.Pick(edges);
}

// The canvas as its capture shows it: pixels 0xAARRGGBB, rows from the top.
using Picture = OrvaTest::Capture;

class PresenterCases : public BadInputHost {
protected:
    void SetUp() override {
        BadInputHost::SetUp();
        // An ASSERT inside MakePresenter returns from that function only; the wrapper ends SetUp
        // as well.
        ASSERT_NO_FATAL_FAILURE(MakePresenter());
    }

    // A picture with no background-coloured pixel, handed to the presenter.
    void HandFrame(Random& random, int32_t width, int32_t height) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        // Alpha is full and the top bit of red is set, so red is 0x80 to 0xFF while the background
        // has 0x40: a random 0x00404040 becomes 0xFFC04040. An average of such pixels keeps red at
        // 0x80 or more, so smoothing between them cannot produce the background either.
        for (uint32_t& p : pixels) p = 0xFF000000u | (static_cast<uint32_t>(random.Next()) & 0x00FFFFFF) | 0x00800000u;
        m_frame = nullptr;
        ASSERT_EQ(m_images->CreateImageWithBits(pixels.data(), width, height, width * 4, true, m_frame.GetAddressOf()),
                  0);
        auto source = ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(
            OrvaPlayer::Host::ImageFrameSource::Create(m_frame.Get()));
        ASSERT_EQ(m_presenter->SetInputFrame(source.Get(), INVALIDATE_REPAINT), 0);
    }

    // Paints into `canvas` cleared to the background; the captured result.
    Picture PaintAndCapture(ICanvas* canvas) {
        // Far larger than any canvas painted here (at most 96 x 64), so the whole canvas is
        // cleared. Without that, a canvas used again would still show the previous case's picture
        // outside the new rectangle.
        const RECT all = {0, 0, 1 << 16, 1 << 16};
        canvas->Clear(&all, kClearColour);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. A failed
        // capture comes back as an empty Picture.
        EXPECT_EQ(m_layer->Paint(canvas), 0);
        ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
        EXPECT_EQ(m_chain->GetCurrentImage(canvas, image.GetAddressOf()), 0);
        return image ? OrvaTest::Decode(image.Get()) : Picture();
    }

    // Background outside `rect`, picture (no background) inside it.
    void ExpectPictureExactlyIn(const Picture& picture, const RECT& rect) {
        // With no pixels the loops below would compare nothing and pass.
        ASSERT_FALSE(picture.pixels.empty());
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                // Right and bottom are exclusive: (0, 0, 2, 1) holds the pixels (0, 0) and (1, 0)
                // only. An empty rectangle demands background everywhere.
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                const uint32_t pixel = picture.At(x, y);
                // Equal truth values are the two wrong cases: inside and background is a hole in
                // the picture, outside and not background is paint that spilled over. The first
                // wrong pixel ends the check, so a bad case gives one message and not thousands.
                if (inside == (pixel == kBackground)) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel << std::dec
                                  << (inside ? " inside " : " outside ") << "the rectangle (" << rect.left << ", "
                                  << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
                    return;
                }
            }
    }

    // The frame last handed to the presenter, kept so that a test can set attributes on it
    // afterwards. HandFrame replaces it each time, so attributes set for one case do not reach the
    // next.
    ComPtr<IImageFrame> m_frame;
};

using DisplayModesAndRotations = PresenterCases;

TEST_F(DisplayModesAndRotations, AreRefusedOrPlaceThePictureInsideTheCanvas) {
    CaseRun run("DisplayModesAndRotations", kModeCases);
    // Lives outside the case because a refused SetRotation is taken to leave the earlier value:
    // after 2, a refused 7 still counts as 2.
    uint32_t rotation = 0;  // the setting in force
    run.Run([&](Random& random) {
        // The usual ranges reach just past the legal ones: modes 0 and 7 surround 1..6, and
        // rotation 4 follows 3.
        const uint32_t newMode = AnyWord(random, 7);
        const uint32_t newRotation = AnyWord(random, 4);
        const uint32_t mirror = AnyWord(random, 1), flip = AnyWord(random, 1);
        const int32_t width = random.Between(1, 64), height = random.Between(1, 48);
        const bool hasRotation = random.Percent(40), hasFlip = random.Percent(30), hasAspect = random.Percent(30);
        const uint32_t frameRotation = static_cast<uint32_t>(random.Between(0, 3));
        const uint32_t frameFlip = AnyWord(random, 2);
        // Unlike the media type cases, these include 0 on either side, and values that turn
        // negative when read as signed.
        const uint32_t numerators[] = {0, 1, 4, 16, 0xFFFFFFFFu, 0x7FFFFFFFu};
        const uint32_t denominators[] = {0, 1, 3, 9, 0xFFFFFFFFu, 1000000};
        const uint32_t numerator = random.Pick(numerators), denominator = random.Pick(denominators);
        uint32_t canvasWidth = static_cast<uint32_t>(random.Between(1, 96));
        uint32_t canvasHeight = static_cast<uint32_t>(random.Between(1, 64));
        // Now and then a canvas the device cannot make.
        const bool impossibleCanvas = random.Percent(3);
        // Replaces one side only. Direct3D 11 textures have no side of 0 and none above 16384, so
        // either value makes the creation fail.
        if (impossibleCanvas) (random.Percent(50) ? canvasWidth : canvasHeight) = random.Percent(50) ? 0 : 20000;
        const uint32_t blend = AnyWord(random, 1);
        const bool nullRect = random.Percent(3);
        const bool backBufferTag = random.Percent(50);
        // AnyWord can give 0 here too, so the rectangle check further down tests the tag and not
        // backBufferTag.
        const uint32_t tag = backBufferTag ? 0 : AnyWord(random, 8);
        const int32_t askWidth =
            random.Percent(85) ? static_cast<int32_t>(canvasWidth) : static_cast<int32_t>(random.Next());
        const int32_t askHeight =
            random.Percent(85) ? static_cast<int32_t>(canvasHeight) : static_cast<int32_t>(random.Next());
        run.Describe(
            Text("mode %u, rotation %u, mirror %u, flip %u; frame %d x %d, rotation %s%u, flip %s%u, aspect "
                 "%s%u:%u; canvas %u x %u tag %u; display rect asked for %d x %d%s; blending %u",
                 newMode, newRotation, mirror, flip, width, height, hasRotation ? "" : "(absent) ", frameRotation,
                 hasFlip ? "" : "(absent) ", frameFlip, hasAspect ? "" : "(absent) ", numerator, denominator,
                 canvasWidth, canvasHeight, tag, askWidth, askHeight, nullRect ? " without a rectangle" : "", blend));

        // Drops what earlier cases logged; otherwise an old "Invalid display mode: 7" could
        // satisfy the check below.
        ForgetMessages();
        const int32_t modeResult = m_presenter->SetDisplayMode(newMode);
        if (newMode >= 1 && newMode <= 6) {
            EXPECT_EQ(modeResult, 0);
        } else {
            EXPECT_EQ(modeResult, ERR_INVALID_ARGUMENT);
            EXPECT_TRUE(Logged(L"Invalid display mode: " + std::to_wstring(newMode)));
        }
        const int32_t rotationResult = m_presenter->SetRotation(newRotation);
        if (newRotation <= 3) {
            EXPECT_EQ(rotationResult, 0);
            rotation = newRotation;
        } else {
            EXPECT_EQ(rotationResult, ERR_INVALID_ARGUMENT);
            EXPECT_TRUE(Logged(L"Invalid rotation: " + std::to_wstring(newRotation)));
        }
        // Mirror and flip have no refused values: even 0xFFFFFFFF must be answered with 0.
        EXPECT_EQ(m_presenter->SetMirror(mirror), 0);
        EXPECT_EQ(m_presenter->SetFlip(flip), 0);
        // The switch answers whether blending is now on; the pictures are opaque.
        EXPECT_EQ(m_presenter->SetAlphaBlend(blend), blend != 0 ? 1 : 0);

        ASSERT_NO_FATAL_FAILURE(HandFrame(random, width, height));
        IAttributes* attributes = m_frame->GetAttributes();
        if (hasRotation) attributes->SetUINT32(ATTR_ROTATION, frameRotation);
        if (hasFlip) attributes->SetUINT32(ATTR_FLIP, frameFlip);
        if (hasAspect) {
            attributes->SetUINT32(ATTR_ASPECT_NUMERATOR, numerator);
            attributes->SetUINT32(ATTR_ASPECT_DENOMINATOR, denominator);
        }

        // Any canvas size is answered; a picture always lies inside its canvas.
        const RECT untouched = {-7, -7, -7, -7};
        // The -7 values show whether a refused call wrote anything, and they cannot pass the range
        // checks for a placed picture. The array is const, but Data() still gives a writable
        // pointer, as the call needs.
        const GuardedArray<RECT> answer(&untouched, 1, GuardedArray<RECT>::Output, random);
        const int32_t placed = m_presenter->GetDisplayRect(askWidth, askHeight, nullRect ? nullptr : answer.Data());
        const RECT rect = answer[0];
        if (nullRect) {
            EXPECT_EQ(placed, 0);
            EXPECT_TRUE(Logged(L"rect is null"));
        } else if (askWidth < 0 || askHeight < 0) {
            EXPECT_EQ(placed, 0);
            EXPECT_TRUE(
                Logged(L"Invalid canvas size: " + std::to_wstring(askWidth) + L" x " + std::to_wstring(askHeight)));
            EXPECT_EQ(rect.left, -7);
        } else if (placed == 1) {
            EXPECT_TRUE(rect.left >= 0 && rect.left <= rect.right && rect.right <= askWidth)
                << rect.left << ", " << rect.right;
            EXPECT_TRUE(rect.top >= 0 && rect.top <= rect.bottom && rect.bottom <= askHeight)
                << rect.top << ", " << rect.bottom;
        } else {
            EXPECT_EQ(placed, 0);
        }
        // A failed EXPECT does not return, so the case is left here before anything is painted.
        if (::testing::Test::HasFailure()) return;

        ComPtr<ICanvas> canvas;
        ForgetMessages();
        const int32_t made = m_chain->CreateCanvas(canvasWidth, canvasHeight, tag, canvas.GetAddressOf());
        if (impossibleCanvas) {
            EXPECT_EQ(made, ERR_CREATE_RESOURCE);
            EXPECT_TRUE(LoggedStartingWith(L"ID3D11Device::CreateTexture2D failed: hr = 0x80070057"));
            EXPECT_FALSE(canvas);
            run.Tally("canvas refused");
            return;
        }
        ASSERT_EQ(made, 0);
        const Picture picture = PaintAndCapture(canvas.Get());
        ASSERT_EQ(picture.width, static_cast<int>(canvasWidth));
        // With the display-mode setting and an even turn of the setting, the
        // painted rectangle is the one GetDisplayRect gives for this canvas.
        RECT expected = {};
        // Rotation 0 or 2 is checked, 1 or 3 is only painted. GetDisplayRect comes last so that it
        // is asked only when its rectangle will be compared.
        const bool known = tag == 0 && rotation % 2 == 0 &&
                           m_presenter->GetDisplayRect(static_cast<int32_t>(canvasWidth),
                                                       static_cast<int32_t>(canvasHeight), &expected) == 1;
        if (known) ExpectPictureExactlyIn(picture, expected);
        run.Tally(known ? "painted, rectangle checked" : "painted");
    });
    if (!run.Replaying()) {
        // Makes sure the comparison is not skipped nearly everywhere: more than 200 of the 1000
        // cases must reach it. Roughly 54 in 100 have tag 0 and half of those an even rotation,
        // which leaves some room. A replay runs too few cases to count.
        EXPECT_GT(run.Count("painted, rectangle checked"), kModeCases / 5);
    }
}

using MosaicAreas = PresenterCases;

TEST_F(MosaicAreas, StayInsideThePicture) {
    CaseRun run("MosaicAreas", kMosaicCases);
    ComPtr<ICanvas> canvas;
    // Number of the block whose window is set up; -1 matches none, so the first case run always
    // sets one up, wherever a replay starts.
    int shared = -1;
    size_t areas = 0;
    run.Run([&](Random& random) {
        // A window size and display mode for a few cases, the same when one is replayed.
        if (run.Index() / 10 != shared) {
            shared = run.Index() / 10;
            Random window = run.Shared(shared);
            canvas = nullptr;
            ASSERT_EQ(m_chain->CreateCanvas(static_cast<uint32_t>(window.Between(8, 96)),
                                            static_cast<uint32_t>(window.Between(8, 64)), 0, canvas.GetAddressOf()),
                      0);
            ASSERT_EQ(m_presenter->SetDisplayMode(static_cast<uint32_t>(window.Between(1, 6))), 0);
            // The presenter keeps its areas when the canvas changes hands, so they are cleared
            // together with the count.
            ASSERT_EQ(m_presenter->ClearMosaicAreas(), 0);
            areas = 0;
        }
        const SIZE canvasSize = canvas->GetSize();
        const int32_t width = random.Between(1, 64), height = random.Between(1, 48);
        std::vector<RECT> added(static_cast<size_t>(random.Between(0, 4)));
        for (RECT& r : added) {
            // Mostly from 8 before the canvas to 8 beyond it. The others sit at the 32-bit limits,
            // where right minus left no longer fits in 32 bits.
            auto coordinate = [&](int32_t extent) {
                if (random.Percent(85)) return random.Between(-8, extent + 8);
                const int32_t edges[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, 0, -1};
                return random.Pick(edges);
            };
            // Braces evaluate their elements from left to right, so the four draws come in a fixed
            // order and a seed gives the same rectangle again.
            r = RECT{coordinate(canvasSize.cx), coordinate(canvasSize.cy), coordinate(canvasSize.cx),
                     coordinate(canvasSize.cy)};
            if (random.Percent(70)) {
                if (r.left > r.right) std::swap(r.left, r.right);
                if (r.top > r.bottom) std::swap(r.top, r.bottom);
            }
        }
        const bool addNull = random.Percent(5);
        // Keeps the presenter at 8 areas or fewer: with 6 held and 3 to add it is cleared first
        // and ends with 3.
        const bool clear = areas + added.size() > 8 || random.Percent(10);
        std::string text = Text("canvas %ld x %ld, frame %d x %d, %s%zu areas held,%s added:", canvasSize.cx,
                                canvasSize.cy, width, height, clear ? "cleared, " : "", areas, addNull ? " null," : "");
        for (const RECT& r : added) text += Text(" (%ld, %ld, %ld, %ld)", r.left, r.top, r.right, r.bottom);
        run.Describe(text);

        ForgetMessages();
        if (clear) {
            EXPECT_EQ(m_presenter->ClearMosaicAreas(), 0);
            areas = 0;
        }
        // A refused null adds no area, so it stays out of the count.
        if (addNull) {
            EXPECT_EQ(m_presenter->AddMosaicArea(nullptr), ERR_INVALID_ARGUMENT);
            EXPECT_TRUE(Logged(L"area is null"));
        }
        for (const RECT& r : added) {
            // This copy ends with its pass of the loop, before the paint, so the presenter has to
            // take the values and not keep the pointer. Inverted, empty and far-off rectangles
            // must all be accepted.
            const GuardedArray<RECT> area(&r, 1, GuardedArray<RECT>::Input, random);
            EXPECT_EQ(m_presenter->AddMosaicArea(area.Data()), 0);
        }
        areas += added.size();

        ASSERT_NO_FATAL_FAILURE(HandFrame(random, width, height));
        const Picture picture = PaintAndCapture(canvas.Get());
        RECT expected = {};
        ASSERT_EQ(m_presenter->GetDisplayRect(canvasSize.cx, canvasSize.cy, &expected), 1);
        // Areas may reach past the picture or the canvas, so this shows that mosaic blocks neither
        // spill outside the rectangle nor leave background within it. How the blocks themselves
        // look is not compared.
        ExpectPictureExactlyIn(picture, expected);
        run.Tally(areas > 0 ? "painted with areas" : "painted without areas");
    });
    if (!run.Replaying()) {
        EXPECT_GT(run.Count("painted with areas"), kMosaicCases / 2);
    }
}

}  // namespace
}  // namespace BadInput
