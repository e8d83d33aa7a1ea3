// The constant buffers of the doubling network, byte for byte: one per
// branch for SRCONVOLUTION and one for SRCOMPOSITOR.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvaMediaAPI::Impl {

// The weights of taps 0 to 47 as three 4 x 4 blocks, each stored transposed
// (tap 16b + 4i + j at float 16b + 4j + i: the program reads each block as
// a column-major matrix), tap 48 in `last`.
struct ConvolutionConstants {
    float mat1[16];
    float mat2[16];
    float mat3[16];
    float last;
    float sourceSizeX;  // W
    float sourceSizeY;  // H
    uint8_t padding[4];
};
static_assert(sizeof(ConvolutionConstants) == 208, "SRCONVOLUTION constant buffer is 208 bytes");
static_assert(offsetof(ConvolutionConstants, mat2) == 64, "mat2 at 64");
static_assert(offsetof(ConvolutionConstants, mat3) == 128, "mat3 at 128");
static_assert(offsetof(ConvolutionConstants, last) == 192, "last at 192");
static_assert(offsetof(ConvolutionConstants, sourceSizeX) == 196, "sourceSizeX at 196");
static_assert(offsetof(ConvolutionConstants, sourceSizeY) == 200, "sourceSizeY at 200");

struct CompositionConstants {
    float sourceSizeX;  // W
    float sourceSizeY;  // H
    uint8_t padding[8];
};
static_assert(sizeof(CompositionConstants) == 16, "SRCOMPOSITOR constant buffer is 16 bytes");
static_assert(offsetof(CompositionConstants, sourceSizeY) == 4, "sourceSizeY at 4");

}  // namespace OrvaMediaAPI::Impl
