// Declaring an HD stream's colour in its VIDEOINFOHEADER2 block.
#pragma once

#include "OrvaMediaAPI.h"

namespace Host {

// BT.709, limited range, chroma left-sited (H.264, HEVC): what an HD file
// tagged the usual way declares.
inline uint32_t Bt709ControlFlags() {
    OrvaMediaAPI::ExtendedColorInfo colour;
    colour.transferMatrix = OrvaMediaAPI::TRANSFER_MATRIX_BT709;
    colour.nominalRange = OrvaMediaAPI::NOMINAL_RANGE_LIMITED;
    colour.chromaSiting = OrvaMediaAPI::CHROMA_SITING_MPEG2;
    colour.primaries = OrvaMediaAPI::VIDEO_PRIMARIES_BT709;
    colour.transferFunction = OrvaMediaAPI::TRANSFER_FUNCTION_709;
    return colour.ToControlFlags();  // 0x2880A580
}

inline void DeclareColour(OrvaMediaAPI::VIDEOINFOHEADER2* header, uint32_t controlFlags) {
    header->dwControlFlags = controlFlags;
}

}  // namespace Host
