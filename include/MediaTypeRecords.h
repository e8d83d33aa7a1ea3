// The host's DirectShow-style media type record and the video format blocks
// the video frame processer looks into. Declared here with the layout the
// host's media framework uses; the module only reads them.
#pragma once

#include <stddef.h>

#include "OrvaBase.h"

namespace OrvaMediaAPI {

// Media type record as the host's IMediaType hands it out. The processer reads
// subtype, formattype, cbFormat and pbFormat; the rest is declared only to
// keep the offsets right.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    int32_t bFixedSizeSamples;
    int32_t bTemporalCompression;
    uint32_t lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    uint32_t cbFormat;  // bytes at pbFormat
    uint8_t* pbFormat;  // the format block, or null
};

static_assert(offsetof(AM_MEDIA_TYPE, majortype) == 0, "media type layout");
static_assert(offsetof(AM_MEDIA_TYPE, subtype) == 16, "media type layout");
static_assert(offsetof(AM_MEDIA_TYPE, bFixedSizeSamples) == 32, "media type layout");
static_assert(offsetof(AM_MEDIA_TYPE, bTemporalCompression) == 36, "media type layout");
static_assert(offsetof(AM_MEDIA_TYPE, lSampleSize) == 40, "media type layout");
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44, "media type layout");
static_assert(offsetof(AM_MEDIA_TYPE, pUnk) == (sizeof(void*) == 8 ? 64 : 60), "media type layout");
static_assert(offsetof(AM_MEDIA_TYPE, cbFormat) == (sizeof(void*) == 8 ? 72 : 64), "media type layout");
static_assert(offsetof(AM_MEDIA_TYPE, pbFormat) == (sizeof(void*) == 8 ? 80 : 68), "media type layout");
static_assert(sizeof(AM_MEDIA_TYPE) == (sizeof(void*) == 8 ? 88 : 72), "media type layout");

// The fields of the bitmap header the processer reads.
static_assert(sizeof(BITMAPINFOHEADER) == 40 && offsetof(BITMAPINFOHEADER, biWidth) == 4 &&
                  offsetof(BITMAPINFOHEADER, biHeight) == 8 && offsetof(BITMAPINFOHEADER, biCompression) == 16,
              "bitmap header layout");

// Format block of FORMAT_VideoInfo: the bitmap header sits 48 bytes in and a
// block shorter than 88 bytes has none.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate;
    uint32_t dwBitErrorRate;
    int64_t AvgTimePerFrame;  // 100 ns units
    BITMAPINFOHEADER bmiHeader;
};

static_assert(offsetof(VIDEOINFOHEADER, rcSource) == 0 && offsetof(VIDEOINFOHEADER, rcTarget) == 16 &&
                  offsetof(VIDEOINFOHEADER, dwBitRate) == 32 && offsetof(VIDEOINFOHEADER, dwBitErrorRate) == 36 &&
                  offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40,
              "FORMAT_VideoInfo layout");
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48, "bitmap header 48 bytes in");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "smallest usable FORMAT_VideoInfo block");

// Format block of FORMAT_VideoInfo2 and the head of a FORMAT_MPEG2Video block:
// the bitmap header sits 72 bytes in.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate;
    uint32_t dwBitErrorRate;
    int64_t AvgTimePerFrame;
    uint32_t dwInterlaceFlags;
    uint32_t dwCopyProtectFlags;
    uint32_t dwPictAspectRatioX;
    uint32_t dwPictAspectRatioY;
    uint32_t dwControlFlags;
    uint32_t dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};

static_assert(offsetof(VIDEOINFOHEADER2, rcSource) == 0 && offsetof(VIDEOINFOHEADER2, rcTarget) == 16 &&
                  offsetof(VIDEOINFOHEADER2, dwBitRate) == 32 && offsetof(VIDEOINFOHEADER2, dwBitErrorRate) == 36 &&
                  offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40 && offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48 &&
                  offsetof(VIDEOINFOHEADER2, dwCopyProtectFlags) == 52 &&
                  offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56 &&
                  offsetof(VIDEOINFOHEADER2, dwPictAspectRatioY) == 60 && offsetof(VIDEOINFOHEADER2, dwControlFlags) == 64 &&
                  offsetof(VIDEOINFOHEADER2, dwReserved2) == 68,
              "FORMAT_VideoInfo2 layout");
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72, "bitmap header 72 bytes in");
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "smallest usable FORMAT_VideoInfo2 block");

// Smallest usable FORMAT_MPEG2Video block: a VIDEOINFOHEADER2 followed by the
// MPEG-2 fields (start time code, sequence header size, profile, level, flags)
// and at least one word of sequence header.
inline constexpr uint32_t MPEG2VIDEOINFO_MIN_SIZE = 136;

// Format types.
ORVA_DEFINE_GUID(FORMAT_VideoInfo, 0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
ORVA_DEFINE_GUID(FORMAT_VideoInfo2, 0xF72A76A0, 0xEB0A, 0x11D0, 0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
ORVA_DEFINE_GUID(FORMAT_MPEG2Video, 0xE06D80E3, 0xDB46, 0x11CF, 0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA);

// Media subtypes the processer knows. RGB32 is only named in the log.
ORVA_DEFINE_GUID(MEDIASUBTYPE_NV12, 0x3231564E, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
ORVA_DEFINE_GUID(MEDIASUBTYPE_YV12, 0x32315659, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
ORVA_DEFINE_GUID(MEDIASUBTYPE_RGB32, 0xE436EB7E, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
ORVA_DEFINE_GUID(MEDIASUBTYPE_P010, 0x30313050, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

// biCompression codes by which the host marks NV12/P010 frames that arrive as
// decoder textures; all four spellings occur.
inline constexpr uint32_t BI_COMPRESSION_DXVA = 0x41565844;       // "DXVA"
inline constexpr uint32_t BI_COMPRESSION_DXVA_LOWER = 0x61767864;  // "dxva"
inline constexpr uint32_t BI_COMPRESSION_DXvA = 0x41765844;       // "DXvA"
inline constexpr uint32_t BI_COMPRESSION_DxVA = 0x41567844;       // "DxVA"

}  // namespace OrvaMediaAPI
