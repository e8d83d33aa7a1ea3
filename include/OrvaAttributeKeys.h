// Keys of the host attribute store that the module reads or writes: on the
// attribute store given to the factory, on media types and on image frames.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

// Factory attribute store: boolean; when true, device creation fails unless
// the window's output is in HDR10 mode.
ORVA_DEFINE_GUID(ATTR_REQUIRE_HDR, 0x0205C76D, 0x9712, 0x464F, 0x98, 0x8B, 0xC6, 0x34, 0x52, 0x61, 0x4D, 0x01);

// Media types and image frames: display aspect ratio (32-bit each). A
// numerator of 0 or an absent key means "no aspect ratio".
ORVA_DEFINE_GUID(ATTR_ASPECT_NUMERATOR, 0xFE8B8E22, 0x8DB7, 0x4382, 0x95, 0x77, 0x57, 0x50, 0x2F, 0x13, 0x87, 0x61);
ORVA_DEFINE_GUID(ATTR_ASPECT_DENOMINATOR, 0xE8BFE649, 0x24EC, 0x4722, 0x9A, 0x8F, 0x10, 0x8E, 0x71, 0x2E, 0x7B, 0xB0);
// Media types and image frames: clockwise quarter turns, 0 to 3 (32-bit).
ORVA_DEFINE_GUID(ATTR_ROTATION, 0x05AE3BE8, 0xF044, 0x453C, 0xB9, 0xB9, 0x3B, 0x86, 0x16, 0x02, 0x58, 0xCB);
// Media types and image frames: flip value (32-bit); 1 turns the picture upside down.
ORVA_DEFINE_GUID(ATTR_FLIP, 0xB100A952, 0x64F9, 0x4E53, 0x8C, 0xA0, 0x62, 0x08, 0x56, 0x11, 0xE3, 0x22);
// Image frames: the decoded frame's stamp (64-bit), kept through the presenter.
ORVA_DEFINE_GUID(ATTR_FRAME_STAMP, 0x411F5AD6, 0x5CAD, 0x49B0, 0xA6, 0xD7, 0x34, 0xDE, 0x35, 0x26, 0x0B, 0xCF);
// Image frames: boolean, true when a converter left the picture interlaced and
// the presenter still has to deinterlace it.
ORVA_DEFINE_GUID(ATTR_NEEDS_DEINTERLACE, 0xAE9843FB, 0xBA34, 0x4597, 0x87, 0x55, 0x2D, 0xA2, 0x53, 0x59, 0x1C, 0x0A);
// The presenter's output frame: size of the input frame it was made from (32-bit each).
ORVA_DEFINE_GUID(ATTR_SOURCE_WIDTH, 0x007F91BB, 0xBC47, 0x4F77, 0x99, 0x18, 0x93, 0xCD, 0x50, 0x2F, 0xCA, 0xE3);
ORVA_DEFINE_GUID(ATTR_SOURCE_HEIGHT, 0xB75AFDE8, 0x19F3, 0x4B26, 0x8C, 0x28, 0x63, 0xB7, 0xB6, 0xB2, 0x7E, 0x66);

// Values of ATTR_ROTATION (and of the presenter's rotation setting).
inline constexpr uint32_t ROTATION_NONE = 0;
inline constexpr uint32_t ROTATION_90 = 1;
inline constexpr uint32_t ROTATION_180 = 2;
inline constexpr uint32_t ROTATION_270 = 3;

// The one ATTR_FLIP value the presenter acts on.
inline constexpr uint32_t FLIP_VERTICAL = 1;

}  // namespace OrvaMediaAPI
