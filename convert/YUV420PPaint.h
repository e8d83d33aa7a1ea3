// Planar painter for 4:2:0: chroma planes of (W + 1) / 2 x (H + 1) / 2, 8 or 10 bits per sample.
#pragma once

#include "convert/YUVtoRGB.h"

namespace OrvaMediaAPI::Impl {

class YUV420PPaint final : public YUVtoRGB {
public:
    // Makes its resources at once; *result is AllocResource's result. The
    // painter exists (and draws nothing) when they failed. `color` is the
    // stream's (its bit depth is the painter's own).
    YUV420PPaint(ID3D11Device* device, int32_t width, int32_t height, int32_t bits, const LoggerHolder& logger,
                 int32_t* result, const ColorDescription& color = ColorDescription{});
};

}  // namespace OrvaMediaAPI::Impl
