// What the video frame processer reads from a DirectShow media type record:
// the bitmap header inside the format block, the display size, the names it
// logs.
#pragma once

#include <cstdint>
#include <string>

#include "ExtendedColorInfo.h"
#include "MediaTypeRecords.h"

namespace OrvaMediaAPI::Impl {

class VideoTypeReader {
public:
    // The bitmap header of a FORMAT_VideoInfo block of at least 88 bytes, or of
    // a FORMAT_VideoInfo2 (112) or FORMAT_MPEG2Video (136) block; false when
    // the record has none (no block, a short block, another format type).
    static bool FindBitmapHeader(const AM_MEDIA_TYPE* record, BITMAPINFOHEADER* header);
    // The colour fields of a FORMAT_VideoInfo2 or FORMAT_MPEG2Video block's
    // dwControlFlags; all unknown for FORMAT_VideoInfo, which has none, and
    // for a record without a whole block.
    static ExtendedColorInfo ColorInfo(const AM_MEDIA_TYPE* record);
    // |size| with the width taken from the aspect ratio when it has a
    // numerator, then swapped for quarter and three-quarter turns.
    static SIZE DisplaySize(SIZE size, uint32_t rotation, uint32_t numerator, uint32_t denominator);
    // NV12 or P010 marked by one of the four spellings of "DXVA".
    static bool IsDecoderTexture(const GUID& subtype, uint32_t compression);
    // "MEDIASUBTYPE_NV12 {3231564E-0000-0010-8000-00AA00389B71}", "(None) {...}", "(Unknown) {...}".
    static std::wstring SubtypeText(const GUID& subtype);
};

}  // namespace OrvaMediaAPI::Impl
