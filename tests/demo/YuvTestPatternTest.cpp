/*
 * Renders the demo's test picture into 4:2:0 planes, converts it with the reference converter and
 * compares chosen pixels with known colours. PatternPicture owns the planes that Render fills and
 * Convert420 reads, and the converter returns packed pixels row by row. The last test checks the
 * converter alone against a blue channel worked out by formula.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/Bt601Reference.h"
#include "demo/YuvTestPattern.h"

namespace OrvaDemo {
namespace {

// Chroma sizes round up, so odd pictures keep their last column and row. v takes its size from u
// and thus relies on u being declared before it. planes points into the vectors, so the object
// must not be copied nor its vectors grown.
struct PatternPicture {
    PatternPicture(int width, int height)
        : luma(static_cast<size_t>(width) * height),
          u(static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2)),
          v(u.size()) {
        planes.data[0] = luma.data();
        planes.data[1] = u.data();
        planes.data[2] = v.data();
        planes.pitch[0] = width;
        planes.pitch[1] = planes.pitch[2] = (width + 1) / 2;
    }
    std::vector<uint8_t> luma, u, v;
    PlaneTargets planes;
};

uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }

TEST(YuvTestPattern, BarsComeBackAsTheirColoursThroughTheReference) {
    const int width = 140, height = 90;
    YuvTestPattern pattern(width, height);
    PatternPicture picture(width, height);
    pattern.Render(0, picture.planes);
    const std::vector<uint32_t> rgb = Bt601Reference::Convert420(picture.planes, width, height);
    // Middle of each bar, below the frame counter: studio-range 235/16 codes
    // become full-range 255/0.
    const uint32_t expected[7] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF};
    for (int bar = 0; bar < 7; ++bar) {
        // 140 / 7 makes a bar 20 pixels wide, so bar 2 is sampled at x = 50.
        const uint32_t pixel = Rgb(rgb[static_cast<size_t>(40) * width + bar * 20 + 10]);
        for (int shift = 0; shift < 24; shift += 8) {
            // Shift 0 is blue, 8 is green and 16 is red. The tolerance of 3 leaves room for the
            // rounding to 8-bit YUV codes.
            const int got = (pixel >> shift) & 0xFF, want = (expected[bar] >> shift) & 0xFF;
            EXPECT_NEAR(got, want, 3) << "bar " << bar << " channel " << shift / 8;
        }
    }
    // The grey sweep rises from black to white.
    const int sweepRow = height * 5 / 6 - 2;  // below the moving box
    EXPECT_EQ(Rgb(rgb[static_cast<size_t>(sweepRow) * width]), 0u);
    EXPECT_EQ(Rgb(rgb[static_cast<size_t>(sweepRow) * width + width - 1]), 0xFFFFFFu);
}

TEST(YuvTestPattern, TheBoxMovesAndTheCounterChangesWithTheFrameNumber) {
    const int width = 160, height = 90;
    YuvTestPattern pattern(width, height);
    PatternPicture first(width, height), later(width, height);
    pattern.Render(0, first.planes);
    pattern.Render(3, later.planes);
    EXPECT_NE(first.luma, later.luma);
    // Same frame number, same picture.
    PatternPicture again(width, height);
    // The same pattern object has already drawn frames 0 and 3, so equality also shows that no
    // earlier call leaves a trace.
    pattern.Render(3, again.planes);
    EXPECT_EQ(later.luma, again.luma);
    EXPECT_EQ(later.u, again.u);
}

TEST(Bt601Reference, InterpolatesChromaBetweenSamplesAsTheSamplerDoes) {
    // 4 x 2 luma at 126, chroma 2 x 1: U 128 then 240 (blue rises to the right).
    PatternPicture picture(4, 2);
    std::fill(picture.luma.begin(), picture.luma.end(), 126);
    // Must stay two entries long, because planes already points at these buffers and a longer list
    // would move them.
    picture.u = {128, 240};
    picture.v = {128, 128};
    const std::vector<uint32_t> rgb = Bt601Reference::Convert420(picture.planes, 4, 2);
    // Pixel centres sit at chroma positions -0.25, 0.25, 0.75, 1.25: weights
    // of the second sample 0 (clamped), 0.25, 0.75, 1.
    const double weights[4] = {0.0, 0.25, 0.75, 1.0};
    for (int x = 0; x < 4; ++x) {
        // At x = 1, U is 128 + 112 * 0.25 = 156 and b comes to about 0.724, so 185 is expected. At
        // x = 2 and 3, b exceeds 1 and is clamped to 255.
        const double u = (128 + 112 * weights[x]) / 255.0, y = 126 / 255.0;
        const double b = 1.16438305 * y + 2.01723194 * u - 1.08563101;
        const int expected = static_cast<int>(std::lround(std::min(1.0, std::max(0.0, b)) * 255));
        EXPECT_EQ(static_cast<int>(rgb[x] & 0xFF), expected) << x;
        EXPECT_EQ(rgb[x], rgb[4 + x]) << "both rows share the chroma row";
    }
}

}  // namespace
}  // namespace OrvaDemo
