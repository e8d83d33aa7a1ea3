/*
 * Sets up the 4:2:2 planar painter.
 */
#include "convert/YUV422PPaint.h"

namespace OrvaMediaAPI::Impl {

YUV422PPaint::YUV422PPaint(ID3D11Device* device, int32_t width, int32_t height, const LoggerHolder& logger, int32_t* result,
                           const ColorDescription& color)
    : YUVtoRGB(8, logger, color) {
    // Only chroma width is halved, rounding up: 1919x1079 gives 960x1079.
    SetGeometry(width, height, (width + 1) / 2, height);
    *result = AllocResource(device, width, height);
}

}  // namespace OrvaMediaAPI::Impl
