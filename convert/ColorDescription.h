// The colour of a stream as the converters use it: the media type's
// extended colour fields resolved into what the YUV to RGB programs need,
// with the module's long-standing recipe (BT.601, limited range, centred
// chroma, SDR) for every field the stream leaves unknown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ExtendedColorInfo.h"

namespace OrvaMediaAPI::Impl {

enum class YuvMatrix { Bt601, Bt709, Smpte240M, Bt2020 };
enum class YuvRange { Limited, Full };

struct ColorDescription {
    YuvMatrix matrix = YuvMatrix::Bt601;
    YuvRange range = YuvRange::Limited;
    // Chroma taken on the left luma column / the top luma row rather than
    // between them.
    bool chromaLeft = false;
    bool chromaTop = false;
    uint32_t transferFunction = TRANSFER_FUNCTION_UNKNOWN;
    uint32_t primaries = VIDEO_PRIMARIES_UNKNOWN;
    // Bits per sample of the frames: 8, or 10 for P010 and YUV420P10LE.
    int32_t bits = 8;

    // ST 2084 content: the picture is kept PQ-coded in a 10-bit image.
    bool IsPq() const { return transferFunction == TRANSFER_FUNCTION_ST2084; }

    // The fields of `info`; each value the module cannot honour keeps the
    // default and adds one sentence to `fallbacks` (when given).
    static ColorDescription Resolve(const ExtendedColorInfo& info, std::vector<std::wstring>* fallbacks);
    // "BT.709, limited range, chroma left-sited, ST 2084, BT.2020 primaries".
    std::wstring Text() const;
};

}  // namespace OrvaMediaAPI::Impl
