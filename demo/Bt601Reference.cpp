/*
 * Computes in double precision what each output pixel should be. Convert420 takes luma straight
 * from its plane, since the output has the picture's size, and samples the two smaller chroma
 * planes at the same relative position. The matrix result is clamped and packed with full alpha.
 */
#include "demo/Bt601Reference.h"

#include <algorithm>
#include <cmath>

namespace OrvaDemo {

namespace {

// Bilinear sample of a plane at texture coordinate (s, t), clamped addressing.
double Sample(const uint8_t* plane, int pitch, int width, int height, double s, double t) {
    // Sample centres lie at half positions, hence the 0.5. In a 4-pixel row with 2 chroma samples,
    // pixel 1 has s = 0.375 and fx = 0.25: three quarters of sample 0 and one quarter of sample 1.
    const double fx = s * width - 0.5, fy = t * height - 0.5;
    // floor, not a plain cast, because fx can be negative: -0.25 must give x0 = -1 and ax = 0.75.
    // Both neighbours then clamp to sample 0.
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    auto at = [&](int x, int y) {
        x = std::min(std::max(x, 0), width - 1);
        y = std::min(std::max(y, 0), height - 1);
        return static_cast<double>(plane[static_cast<ptrdiff_t>(y) * pitch + x]);
    };
    const double top = at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax;
    const double bottom = at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax;
    return (top * (1 - ay) + bottom * ay) / 255.0;
}

// Clamps before scaling; a value of 1.09 would otherwise become 278 and spill into the next
// channel when packed.
uint32_t ToCode(double value) {
    return static_cast<uint32_t>(std::lround(std::min(1.0, std::max(0.0, value)) * 255.0));
}

}  // namespace

std::vector<uint32_t> Bt601Reference::Convert420(const PlaneTargets& planes, int width, int height) {
    // Odd sizes round up: 5 pixels have 3 chroma samples.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double s = (x + 0.5) / width, t = (y + 0.5) / height;
            const double luma = planes.data[0][static_cast<ptrdiff_t>(y) * planes.pitch[0] + x] / 255.0;
            const double u = Sample(planes.data[1], planes.pitch[1], chromaWidth, chromaHeight, s, t);
            const double v = Sample(planes.data[2], planes.pitch[2], chromaWidth, chromaHeight, s, t);
            // The constant folds in the offsets of luma 16 and chroma 128. With neutral chroma,
            // luma 16 comes out as 0 and luma 235 as 1.
            const double r = 1.16438305 * luma + 1.59602702 * v - 0.874202013;
            const double g = 1.16438305 * luma - 0.391761988 * u - 0.812968016 * v + 0.531668007;
            const double b = 1.16438305 * luma + 2.01723194 * u - 1.08563101;
            pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | (ToCode(r) << 16) | (ToCode(g) << 8) | ToCode(b);
        }
    }
    return pixels;
}

}  // namespace OrvaDemo
