// Placement rules as tables of inputs and expected outcomes.
#include <gtest/gtest.h>

#include <climits>

#include "present/PicturePlacement.h"

using namespace OrvaMediaAPI::Impl;

namespace {

// Rotations count quarter turns, and the expected sum wraps at four: 2 + 3 gives 1.
struct RotationCase {
    uint32_t a, b, expected;
};

TEST(PicturePlacement, CombineRotation) {
    // With both sides non-zero, a value above 3 counts as no turn before the sum is taken. So 1
    // and 5 give 1, not 6 mod 4 = 2, and 5 and 6 give 0.
    const RotationCase cases[] = {
        {1, 3, 0}, {2, 3, 1}, {3, 3, 2}, {0, 2, 2}, {2, 0, 2}, {1, 5, 1}, {1, 1, 2},
        {0, 0, 0},
        // A zero on one side passes the other through as it is, even above 3.
        {0, 7, 7}, {9, 0, 9},
        {5, 6, 0},
    };
    for (const RotationCase& c : cases) {
        EXPECT_EQ(CombineRotation(c.a, c.b), c.expected) << c.a << " + " << c.b;
    }
}

// The ratio is that of the whole picture, not of a pixel. The height is kept and the width follows
// from it: 720x576 at 16:9 becomes 576 * 16 / 9 = 1024 wide. Rotations 1 and 3 then swap the two
// sides.
struct DisplaySizeCase {
    SIZE frame;
    int32_t numerator, denominator;
    uint32_t rotation;
    SIZE expected;
};

TEST(PicturePlacement, GetDisplaySize) {
    // The range check looks at the quotient, not at the terms: 32:2 is 16:1 and still used, giving
    // 576 * 16 = 9216, while 17:1 is ignored. In the truncation row 3200000000 does not fit a
    // 32-bit LONG and wraps to -1094967296.
    const DisplaySizeCase cases[] = {
        {{720, 576}, 16, 9, 0, {1024, 576}},
        {{720, 576}, 16, 9, 1, {576, 1024}},
        {{720, 576}, 16, 9, 3, {576, 1024}},
        {{720, 576}, 16, 9, 2, {1024, 576}},
        {{1280, 720}, 0, 0, 1, {720, 1280}},
        {{1280, 720}, 0, 5, 0, {1280, 720}},     // no numerator: no ratio
        {{-640, -480}, 0, 0, 0, {640, 480}},     // stored sizes taken as magnitudes
        {{720, 576}, 16, 0, 0, {720, 576}},      // zero denominator: no ratio
        {{720, 576}, 16, 0, 1, {576, 720}},
        {{1920, 1080}, 4, 3, 5, {1440, 1080}},   // only 1 and 3 turn the size
        // Product and quotient in 64 bits, truncated to 32.
        {{100, 2000000}, 2000000, 1000000, 0, {4000000, 2000000}},
        {{100, 200000000}, 16, 1, 0, {static_cast<LONG>(3200000000LL), 200000000}},
        // Ratios that cannot be used count as none: not positive, or beyond
        // 1:16 to 16:1; the ends of the range are used.
        {{720, 576}, -16, 9, 0, {720, 576}},
        {{720, 576}, 16, -9, 0, {720, 576}},
        {{720, 576}, 17, 1, 0, {720, 576}},
        {{720, 576}, 1, 17, 0, {720, 576}},
        {{720, 576}, 2147483647, 1, 0, {720, 576}},
        {{720, 576}, 32, 2, 0, {9216, 576}},
        {{720, 576}, 1, 16, 0, {36, 576}},
    };
    for (const DisplaySizeCase& c : cases) {
        SIZE size = GetDisplaySize(c.frame, c.numerator, c.denominator, c.rotation);
        EXPECT_EQ(size.cx, c.expected.cx) << c.frame.cx << "x" << c.frame.cy << " r" << c.rotation;
        EXPECT_EQ(size.cy, c.expected.cy) << c.frame.cx << "x" << c.frame.cy << " r" << c.rotation;
    }
}

// Expected by mode: 1 fits the whole picture, 2 and 3 take the whole canvas, 4 fits a 16:9 box and
// 5 a 4:3 box, and 6 keeps the picture's own size unless it must shrink to fit. What is smaller
// than the canvas is centred.
struct PlaceCase {
    SIZE canvas, picture;
    uint32_t mode;
    RECT expected;
};

TEST(PicturePlacement, PlacePicture) {
    // Sizes and offsets round down, and the far edge is the near edge plus the size. For 640x480
    // on 600x400 in mode 6 the width is 400 * 640 / 480 = 533, left is (600 - 533) / 2 = 33 and
    // right is 33 + 533 = 566. Rounding both edges separately would give other numbers.
    const PlaceCase cases[] = {
        {{1280, 1024}, {1920, 1080}, 1, {0, 152, 1280, 872}},
        {{1280, 1024}, {1920, 1080}, 2, {0, 0, 1280, 1024}},
        {{1280, 1024}, {1920, 1080}, 3, {0, 0, 1280, 1024}},
        {{1280, 1024}, {1920, 1080}, 4, {0, 152, 1280, 872}},
        {{1280, 1024}, {1920, 1080}, 5, {0, 32, 1280, 992}},
        {{1920, 1080}, {640, 480}, 6, {640, 300, 1280, 780}},
        {{600, 400}, {640, 480}, 6, {33, 0, 566, 400}},
        {{1920, 1080}, {1280, 720}, 1, {0, 0, 1920, 1080}},
        {{1920, 1080}, {1280, 720}, 5, {240, 0, 1680, 1080}},
        {{1920, 1080}, {720, 1280}, 1, {656, 0, 1263, 1080}},
        {{1440, 1080}, {1920, 1080}, 2, {0, 0, 1440, 1080}},
        {{1000, 1000}, {1920, 1080}, 4, {0, 219, 1000, 781}},   // 16:9 box whatever the picture
        {{1000, 1000}, {100, 1000}, 5, {0, 125, 1000, 875}},
        {{1920, 1080}, {640, -480}, 6, {640, 300, 1280, 780}},  // height taken as magnitude
        // Unknown modes are placed as mode 1.
        {{1280, 1024}, {1920, 1080}, 0, {0, 152, 1280, 872}},
        {{1280, 1024}, {1920, 1080}, 7, {0, 152, 1280, 872}},
        {{1280, 1024}, {1920, 1080}, 0xFFFFFFFF, {0, 152, 1280, 872}},
        // Nothing to place: the empty rectangle, no division by zero.
        {{1280, 1024}, {0, 1080}, 1, {0, 0, 0, 0}},
        {{1280, 1024}, {1920, 0}, 6, {0, 0, 0, 0}},
        {{1280, 1024}, {-1920, 1080}, 1, {0, 0, 0, 0}},
        {{1280, -1024}, {1920, 1080}, 1, {0, 0, 0, 0}},
        {{-1, 1024}, {1920, 1080}, 3, {0, 0, 0, 0}},
        // A canvas without area: the rules still apply (nothing divides by it).
        {{0, 1024}, {1920, 1080}, 3, {0, 0, 0, 1024}},
        {{1280, 0}, {1920, 1080}, 1, {640, 0, 640, 0}},
        {{0, 0}, {640, 480}, 6, {0, 0, 0, 0}},
        // Products that would overflow 32 bits.
        {{1920, 1080}, {INT_MAX, 2}, 1, {0, 540, 1920, 540}},
    };
    // Each edge is checked on its own, so a failure shows whether the size or only the offset is
    // off.
    for (const PlaceCase& c : cases) {
        RECT r = PlacePicture(c.canvas, c.picture, c.mode);
        EXPECT_EQ(r.left, c.expected.left) << c.picture.cx << "x" << c.picture.cy << " mode " << c.mode;
        EXPECT_EQ(r.top, c.expected.top) << c.picture.cx << "x" << c.picture.cy << " mode " << c.mode;
        EXPECT_EQ(r.right, c.expected.right) << c.picture.cx << "x" << c.picture.cy << " mode " << c.mode;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.picture.cx << "x" << c.picture.cy << " mode " << c.mode;
    }
}

// The entries of expected belong to the drawn corners in the order top left, top right, bottom
// left, bottom right. Each holds the point of the picture that appears there.
struct TexCase {
    const char* name;
    SIZE frame, canvas;
    uint32_t rotation;
    bool mirror, flip;
    uint32_t mode;
    TexCoordSet expected;
};

// Corners of the uncropped picture, with v growing downwards. A quarter turn lists BL first: the
// picture's bottom left ends up at the top left, which is a clockwise turn.
constexpr TexCoord TL{0, 0}, TR{1, 0}, BL{0, 1}, BR{1, 1};

TEST(PicturePlacement, ComputeTexCoords) {
    const SIZE hd{1920, 1080}, canvas{1920, 1080};
    // Mirror and flip act on the picture as already turned. A quarter turn gives BL, TL, BR, TR;
    // mirroring swaps left and right to TL, BL, TR, BR; flipping then swaps top and bottom to TR,
    // BR, TL, BL. Mirroring before the turn would give BR, TR, BL, TL instead. Mode 2 cuts the
    // overhang equally on both sides: 1440 of 1920 columns is 0.75, leaving u from 0.125 to 0.875.
    const TexCase cases[] = {
        {"plain", hd, canvas, 0, false, false, 1, {TL, TR, BL, BR}},
        {"quarter turn", hd, canvas, 1, false, false, 1, {BL, TL, BR, TR}},
        {"half turn", hd, canvas, 2, false, false, 1, {BR, BL, TR, TL}},
        {"three quarters", hd, canvas, 3, false, false, 1, {TR, BR, TL, BL}},
        {"mirror", hd, canvas, 0, true, false, 1, {TR, TL, BR, BL}},
        {"flip", hd, canvas, 0, false, true, 1, {BL, BR, TL, TR}},
        {"half turn mirrored and flipped", hd, canvas, 2, true, true, 1, {TL, TR, BL, BR}},
        {"quarter turn then mirror", hd, canvas, 1, true, false, 1, {TL, BL, TR, BR}},
        {"quarter turn mirror then flip", hd, canvas, 1, true, true, 1, {TR, BR, TL, BL}},
        {"rotation above 3 is none", hd, canvas, 4, false, false, 1, {TL, TR, BL, BR}},
        {"crop only in mode 2", hd, {1440, 1080}, 0, false, false, 3, {TL, TR, BL, BR}},
        {"fill, wider picture", hd, {1440, 1080}, 0, false, false, 2,
         {{{0.125f, 0}, {0.875f, 0}, {0.125f, 1}, {0.875f, 1}}}},
        {"fill, taller picture", {1000, 1000}, {1000, 500}, 0, false, false, 2,
         {{{0, 0.25f}, {1, 0.25f}, {0, 0.75f}, {1, 0.75f}}}},
        {"fill, turned", hd, {1440, 1080}, 1, false, false, 2,
         {{{0.125f, 1}, {0.125f, 0}, {0.875f, 1}, {0.875f, 0}}}},
        {"fill, zero frame", {0, 1080}, {1440, 1080}, 0, false, false, 2, {TL, TR, BL, BR}},
        {"fill, zero canvas", hd, {0, 0}, 0, false, false, 2, {TL, TR, BL, BR}},
    };
    for (const TexCase& c : cases) {
        TexCoordSet set = ComputeTexCoords(c.frame, c.canvas, c.rotation, c.mirror, c.flip, c.mode);
        for (int i = 0; i < 4; ++i) {
            // The comparison allows a few units in the last place, so a crop edge may be computed
            // in any order of operations that rounds slightly differently.
            EXPECT_FLOAT_EQ(set[i].u, c.expected[i].u) << c.name << ", corner " << i;
            EXPECT_FLOAT_EQ(set[i].v, c.expected[i].v) << c.name << ", corner " << i;
        }
    }
}

}  // namespace
