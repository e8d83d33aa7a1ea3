// Fills the module's decoder frame record (DecoderFrameRecord.h) from the
// host's own FFmpeg AVFrame, whatever its libavutil version. The record has
// the layout of libavutil 55 and 56 (FFmpeg 3.x and 4.x) and FFmpeg 4.x's
// pixel-format numbers; later versions moved the fields (libavutil 57, FFmpeg 5.x, has
// interlaced_frame at 188, not 252) and renumbered the formats (its
// YUV420P10LE is 62, not 64), so their AVFrame must not be handed over as it
// is. This header copies the fields by name and maps the formats by their
// AV_PIX_FMT_ names, and refuses a format the module does not convert.
//
// Header only, compiled in the host against the host's FFmpeg headers (its
// include path must reach libavutil/frame.h); nothing of FFmpeg is linked,
// and the module itself never sees FFmpeg's declarations. Not included by
// OrvaMediaAPI.h.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/version.h>
}

#include "DecoderFrameRecord.h"
#include "OrvaResultCodes.h"

#if LIBAVUTIL_VERSION_MAJOR < 56
#error "FFmpegFrameRecord.h needs libavutil 56 (FFmpeg 4.0) or later"
#endif

namespace OrvaMediaAPI {

// The record's AV_FRAME_FORMAT_* code for an FFmpeg pixel format, or -1 for
// a format the module does not convert (convert it first, with swscale say).
inline int32_t DecoderFrameFormatOf(int ffmpegFormat) {
    switch (ffmpegFormat) {
        case AV_PIX_FMT_YUV420P: return AV_FRAME_FORMAT_YUV420P;
        case AV_PIX_FMT_YUV422P: return AV_FRAME_FORMAT_YUV422P;
        case AV_PIX_FMT_YUV444P: return AV_FRAME_FORMAT_YUV444P;
        // Full range whatever the media type says.
        case AV_PIX_FMT_YUVJ420P: return AV_FRAME_FORMAT_YUVJ420P;
        case AV_PIX_FMT_YUVJ422P: return AV_FRAME_FORMAT_YUVJ422P;
        case AV_PIX_FMT_YUVJ444P: return AV_FRAME_FORMAT_YUVJ444P;
        case AV_PIX_FMT_BGRA: return AV_FRAME_FORMAT_BGRA;
        case AV_PIX_FMT_YUV420P10LE: return AV_FRAME_FORMAT_YUV420P10LE;
        // data[0] the ID3D11Texture2D, data[1] the array slice: as the record has them.
        case AV_PIX_FMT_D3D11: return AV_FRAME_FORMAT_D3D11;
        default: return -1;
    }
}

// Fills `record` from `frame` and returns QR_OK. A frame in a format the
// module does not convert (or a null argument) gives ERR_INVALID_ARGUMENT
// and a record without planes, which the module refuses rather than reads.
// The record points into the frame's planes: keep the frame (its buffers)
// alive and unchanged while the module may read the record.
inline int32_t FillDecoderFrameRecord(const ::AVFrame* frame, AVFrame* record) {
    if (!record) return ERR_INVALID_ARGUMENT;
    *record = AVFrame{};
    record->format = -1;
    const int32_t format = frame ? DecoderFrameFormatOf(frame->format) : -1;
    if (format < 0) return ERR_INVALID_ARGUMENT;
    for (int plane = 0; plane < 3; ++plane) {
        record->data[plane] = frame->data[plane];
        record->linesize[plane] = frame->linesize[plane];
    }
    record->width = frame->width;
    record->height = frame->height;
    record->format = format;
#if defined(AV_FRAME_FLAG_INTERLACED)
    // libavutil 58.7 (FFmpeg 6.1) moved the field flags into `flags`; the
    // old fields are gone from libavutil 60.
    record->interlaced_frame = (frame->flags & AV_FRAME_FLAG_INTERLACED) != 0;
    record->top_field_first = (frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0;
#else
    record->interlaced_frame = frame->interlaced_frame;
    record->top_field_first = frame->top_field_first;
#endif
    return QR_OK;
}

}  // namespace OrvaMediaAPI
