// The constant buffer of MOSAIC, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvaMediaAPI::Impl {

struct MosaicConstants {
    float rect_left;  // the area in pixels of the source texture
    float rect_top;
    float rect_right;
    float rect_bottom;
    float sourceSizeX;  // the source texture's width and height
    float sourceSizeY;
    uint8_t padding[8];
};
static_assert(sizeof(MosaicConstants) == 32, "MOSAIC constant buffer is 32 bytes");
static_assert(offsetof(MosaicConstants, sourceSizeX) == 16, "sourceSizeX at 16");
static_assert(offsetof(MosaicConstants, sourceSizeY) == 20, "sourceSizeY at 20");

}  // namespace OrvaMediaAPI::Impl
