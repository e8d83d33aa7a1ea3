// The constant buffer of the YUV to RGB programs (YUV2RGBPS, NV12TORGBPS):
// one layout and one function filling it from a stream's colour
// description, for any pass that turns sampled Y, Cb and Cr into RGB.
//
//   yuv = (sample - black) * gain;  rgb = (dot(rowR, yuv), dot(rowG, yuv), dot(rowB, yuv))
//   chroma sampled at the luma coordinate + chromaShift.xy
#pragma once

#include <windows.h>

#include <cstddef>

#include "convert/ColorDescription.h"

namespace OrvaMediaAPI::Impl {

struct YuvToRgbConstants {
    float rowR[4];         // xyz: weights of Y', Cb, Cr
    float rowG[4];
    float rowB[4];
    float black[4];        // xyz: texture values of black luma and neutral chroma
    float gain[4];         // xyz: texture value to Y' in 0..1, Cb and Cr in -0.5..0.5
    float chromaShift[4];  // xy: chroma texture coordinate offset for the siting

    // The constants for `color`, for samples of `color.bits` in UNORM textures
    // (10-bit codes in the top of 16 bits, as P010 and the painters hold
    // them), a luma plane of `luma` and chroma planes of `chroma` texels.
    static YuvToRgbConstants From(const ColorDescription& color, SIZE luma, SIZE chroma);
};

static_assert(sizeof(YuvToRgbConstants) == 96, "six float4 registers");
static_assert(offsetof(YuvToRgbConstants, rowR) == 0 && offsetof(YuvToRgbConstants, rowG) == 16 &&
                  offsetof(YuvToRgbConstants, rowB) == 32 && offsetof(YuvToRgbConstants, black) == 48 &&
                  offsetof(YuvToRgbConstants, gain) == 64 && offsetof(YuvToRgbConstants, chromaShift) == 80,
              "the programs' cbuffer layout");

}  // namespace OrvaMediaAPI::Impl
