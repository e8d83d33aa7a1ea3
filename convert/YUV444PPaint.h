// Planar painter for 4:4:4: chroma planes as large as the luma plane, 8 bits per sample.
#pragma once

#include "convert/YUVtoRGB.h"

namespace OrvaMediaAPI::Impl {

class YUV444PPaint final : public YUVtoRGB {
public:
    // Makes its resources at once; *result is AllocResource's result. The
    // painter exists (and draws nothing) when they failed. `color` is the
    // stream's (its bit depth is the painter's own).
    YUV444PPaint(ID3D11Device* device, int32_t width, int32_t height, const LoggerHolder& logger, int32_t* result,
                 const ColorDescription& color = ColorDescription{});
};

}  // namespace OrvaMediaAPI::Impl
