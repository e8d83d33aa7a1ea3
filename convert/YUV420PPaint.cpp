/*
 * Sets up the 4:2:0 planar painter.
 */
#include "convert/YUV420PPaint.h"

namespace OrvaMediaAPI::Impl {

YUV420PPaint::YUV420PPaint(ID3D11Device* device, int32_t width, int32_t height, int32_t bits, const LoggerHolder& logger,
                 int32_t* result, const ColorDescription& color)
    : YUVtoRGB(bits, logger, color) {
    // Chroma extents round up: 1919x1079 gives 960x540, covering the odd last column and row.
    SetGeometry(width, height, (width + 1) / 2, (height + 1) / 2);
    *result = AllocResource(device, width, height);
}

}  // namespace OrvaMediaAPI::Impl
