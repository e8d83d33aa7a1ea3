// Planar painter for 4:2:2: chroma planes of (W + 1) / 2 x H, 8 bits per sample.
#pragma once

#include "convert/YUVtoRGB.h"

namespace OrvaMediaAPI::Impl {

class YUV422PPaint final : public YUVtoRGB {
public:
    // Makes its resources at once; *result is AllocResource's result. The
    // painter exists (and draws nothing) when they failed. `color` is the
    // stream's (its bit depth is the painter's own).
    YUV422PPaint(ID3D11Device* device, int32_t width, int32_t height, const LoggerHolder& logger, int32_t* result,
                 const ColorDescription& color = ColorDescription{});
};

}  // namespace OrvaMediaAPI::Impl
