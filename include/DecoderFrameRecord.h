// The decoder's frame record (FFmpeg's AVFrame, libavutil 55/56 layout) as far
// as the converters read it. Only ever used through a pointer into the
// decoder's own record; never allocated or copied by the module. The
// offsets are those of 64-bit builds, the only ones the module ships.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace OrvaMediaAPI {

struct AVFrame {
    // Planes 0 to 2. For a texture frame data[0] is the ID3D11Texture2D and
    // data[1] the texture-array slice index.
    uint8_t* data[8];
    // Row pitches in bytes; negative for a bottom-up plane (data still points
    // to the top row).
    int32_t linesize[8];
    uint8_t unused96[8];
    int32_t width;
    int32_t height;
    uint8_t unused112[4];
    int32_t format;  // an AV_FRAME_FORMAT_* value
    uint8_t unused120[132];
    int32_t interlaced_frame;  // non-zero for an interlaced frame
    int32_t top_field_first;   // non-zero when the top field comes first
};

static_assert(sizeof(void*) != 8 || offsetof(AVFrame, data[0]) == 0, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, data[1]) == 8, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, data[2]) == 16, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, linesize[0]) == 64, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, linesize[1]) == 68, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, linesize[2]) == 72, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, width) == 104, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, height) == 108, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, format) == 116, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, interlaced_frame) == 252, "decoder record layout");
static_assert(sizeof(void*) != 8 || offsetof(AVFrame, top_field_first) == 256, "decoder record layout");

// Pixel format codes of AVFrame::format (FFmpeg 4.x numbering) the module handles.
inline constexpr int32_t AV_FRAME_FORMAT_YUV420P = 0;
inline constexpr int32_t AV_FRAME_FORMAT_YUV422P = 4;
inline constexpr int32_t AV_FRAME_FORMAT_YUV444P = 5;
// FFmpeg's full-range planar formats: 8-bit 4:2:0, 4:2:2 and 4:4:4 whose
// codes use 0-255 whatever the media type says.
inline constexpr int32_t AV_FRAME_FORMAT_YUVJ420P = 12;
inline constexpr int32_t AV_FRAME_FORMAT_YUVJ422P = 13;
inline constexpr int32_t AV_FRAME_FORMAT_YUVJ444P = 14;
inline constexpr int32_t AV_FRAME_FORMAT_BGRA = 28;
inline constexpr int32_t AV_FRAME_FORMAT_YUV420P10LE = 64;
inline constexpr int32_t AV_FRAME_FORMAT_D3D11 = 174;  // decoder texture; any other code is system memory

}  // namespace OrvaMediaAPI
