/*
 * Holds 32-bit pictures in CPU memory, samples them with float arithmetic and compares results
 * against references. Sample blends four TexelAt reads, each a colour split into floats from 0 to
 * 1, and Pack turns such a texel back into the integer pixel layout. MatchesPicture masks both
 * pixels and judges them by ChannelDifference, so a tolerance applies per channel and not to the
 * sum.
 */
#include "tests/support/CpuPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>

namespace OrvaTest {

CpuPicture CpuPicture::FromBytes(int w, int h, const std::vector<uint8_t>& bytes) {
    CpuPicture picture(w, h);
    // The copy length comes from w and h alone, so bytes must hold at least w * h * 4 bytes. On a
    // little-endian machine the byte order B, G, R, A becomes 0xAARRGGBB.
    std::memcpy(picture.pixels.data(), bytes.data(), picture.pixels.size() * 4);
    return picture;
}

Texel CpuPicture::TexelAt(int x, int y) const {
    // Positions outside the picture read the nearest edge texel. The picture needs at least one
    // pixel, since a width of 0 would make the upper bound -1.
    x = std::min(std::max(x, 0), width - 1);
    y = std::min(std::max(y, 0), height - 1);
    const uint32_t p = At(x, y);
    return Texel{(p & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, ((p >> 16) & 0xFF) / 255.0f, (p >> 24) / 255.0f};
}

Texel CpuPicture::Sample(double x, double y) const {
    // Texel centres lie at +0.5, so x = 2.0 gives fx = 1.5, x0 = 1 and wx = 0.5, an equal blend of
    // texels 1 and 2.
    const double fx = x - 0.5, fy = y - 0.5;
    // floor, not a plain cast, keeps the weights within 0 to 1 left of the first centre: x = 0.25
    // gives x0 = -1 and wx = 0.75, and both columns then clamp to texel 0.
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float wx = float(fx - x0), wy = float(fy - y0);
    const Texel t00 = TexelAt(x0, y0), t10 = TexelAt(x0 + 1, y0), t01 = TexelAt(x0, y0 + 1), t11 = TexelAt(x0 + 1, y0 + 1);
    float out[4];
    for (int c = 0; c < 4; ++c) {
        const float top = t00[c] * (1 - wx) + t10[c] * wx;
        const float bottom = t01[c] * (1 - wx) + t11[c] * wx;
        out[c] = top * (1 - wy) + bottom * wy;
    }
    return Texel{out[0], out[1], out[2], out[3]};
}

uint32_t Pack(const Texel& t) {
    uint32_t result = 0;
    const float channels[4] = {t.b, t.g, t.r, t.a};
    for (int c = 0; c < 4; ++c) {
        const float v = std::min(std::max(channels[c], 0.0f), 1.0f);
        // lround rounds halves away from zero, so 0.5 becomes 127.5 and is stored as 128.
        result |= uint32_t(std::lround(v * 255.0f)) << (8 * c);
    }
    return result;
}

int ChannelDifference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

::testing::AssertionResult MatchesPicture(const CpuPicture& actual, const CpuPicture& expected, int tolerance,
                                          uint32_t mask) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << actual.width << " x " << actual.height << " instead of " << expected.width
                                             << " x " << expected.height;
    }
    int mismatches = 0;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            // A channel outside the mask becomes 0 on both sides and so cannot count as a
            // difference.
            const uint32_t a = actual.At(x, y) & mask, b = expected.At(x, y) & mask;
            if (ChannelDifference(a, b) <= tolerance) continue;
            // Only the first five mismatches are described, but the count goes on for the closing
            // total.
            if (++mismatches <= 5) {
                failure << "(" << x << ", " << y << "): " << std::hex << std::setw(8) << std::setfill('0') << a
                        << " instead of " << std::setw(8) << b << std::dec << "; ";
            }
        }
    }
    if (mismatches == 0) return ::testing::AssertionSuccess();
    return failure << mismatches << " pixels differ by more than " << tolerance;
}

CpuPicture NoisePicture(int w, int h, uint32_t seed) {
    CpuPicture picture(w, h);
    for (uint32_t& p : picture.pixels) {
        // The unsigned arithmetic wraps at 32 bits, which keeps the sequence the same on each run.
        // The shift drops the low 8 bits, the least random ones of such a generator.
        seed = seed * 1664525u + 1013904223u;
        p = 0xFF000000u | (seed >> 8);
    }
    return picture;
}

}  // namespace OrvaTest
