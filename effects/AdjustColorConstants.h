// The constant buffer of FILTERAJUSTPS, byte for byte. The program reads the
// first 96 bytes; the buffer is made 112 bytes long.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvaMediaAPI::Impl {

struct AdjustColorConstants {
    int32_t nContrast;    // contrast + 100
    int32_t nBrightness;  // brightness
    uint8_t padding[8];
    // colorMatrix[k] is one register: the weights of the sampled (r, g, b, a)
    // for output channel k (R, G, B, A).
    float colorMatrix[4][4];
    int32_t bOpposition;  // 0 or 1
    uint8_t unused[28];
};
static_assert(sizeof(AdjustColorConstants) == 112, "FILTERAJUSTPS constant buffer is 112 bytes");
static_assert(offsetof(AdjustColorConstants, nContrast) == 0, "nContrast at 0");
static_assert(offsetof(AdjustColorConstants, nBrightness) == 4, "nBrightness at 4");
static_assert(offsetof(AdjustColorConstants, colorMatrix) == 16, "colorMatrix at 16");
static_assert(offsetof(AdjustColorConstants, bOpposition) == 80, "bOpposition at 80");

}  // namespace OrvaMediaAPI::Impl
