// A B8G8R8A8 picture on the CPU with the sampling the GPU's default sampler
// does (bilinear, clamped addressing), for references of the stage programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace OrvaTest {

struct Texel {
    float b, g, r, a;  // 0..1
    float operator[](int channel) const { return channel == 0 ? b : channel == 1 ? g : channel == 2 ? r : a; }
};

struct CpuPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top to bottom

    CpuPicture() = default;
    CpuPicture(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    static CpuPicture FromBytes(int w, int h, const std::vector<uint8_t>& bytes);

    uint32_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    Texel TexelAt(int x, int y) const;
    // Bilinear sample at a position in texels (texel centres at +0.5).
    Texel Sample(double x, double y) const;
};

uint32_t Pack(const Texel& t);  // rounded to 8 bits, clamped to 0..1
int ChannelDifference(uint32_t a, uint32_t b);  // the largest of the four
// Same size, and every pixel within `tolerance` in each channel of `mask`
// (0xFFFFFFFF: all four); the failure names the first differing pixels.
::testing::AssertionResult MatchesPicture(const CpuPicture& actual, const CpuPicture& expected, int tolerance,
                                          uint32_t mask = 0xFFFFFFFFu);
// Noise of opaque colours, reproducible from the seed.
CpuPicture NoisePicture(int w, int h, uint32_t seed);

}  // namespace OrvaTest
