// The colour description a DirectShow media type carries in the
// dwControlFlags of its VIDEOINFOHEADER2 (or MPEG2VIDEOINFO) block: when
// AMCONTROL_COLORINFO_PRESENT is set, bits 8-31 hold the extended format
// fields of DXVA, with Media Foundation's later values (BT.2020, ST 2084,
// HLG). A field that is 0 is unknown: the module keeps its default for it.
#pragma once

#include <stdint.h>

namespace OrvaMediaAPI {

// The low byte of dwControlFlags.
inline constexpr uint32_t AMCONTROL_USED = 0x00000001;
inline constexpr uint32_t AMCONTROL_PAD_TO_4x3 = 0x00000002;
inline constexpr uint32_t AMCONTROL_PAD_TO_16x9 = 0x00000004;
inline constexpr uint32_t AMCONTROL_COLORINFO_PRESENT = 0x00000080;

// Where each field sits in dwControlFlags: its lowest bit and its width.
struct ColorInfoField {
    uint32_t shift;
    uint32_t bits;
    constexpr uint32_t Mask() const { return ((1u << bits) - 1u) << shift; }
    constexpr uint32_t Get(uint32_t controlFlags) const { return (controlFlags & Mask()) >> shift; }
    constexpr uint32_t Put(uint32_t value) const { return (value << shift) & Mask(); }
};

inline constexpr ColorInfoField COLORINFO_CHROMA_SITING = {8, 4};
inline constexpr ColorInfoField COLORINFO_NOMINAL_RANGE = {12, 3};
inline constexpr ColorInfoField COLORINFO_TRANSFER_MATRIX = {15, 3};
inline constexpr ColorInfoField COLORINFO_LIGHTING = {18, 4};
inline constexpr ColorInfoField COLORINFO_PRIMARIES = {22, 5};
inline constexpr ColorInfoField COLORINFO_TRANSFER_FUNCTION = {27, 5};

static_assert(COLORINFO_CHROMA_SITING.Mask() == 0x00000F00u, "chroma siting: bits 8-11");
static_assert(COLORINFO_NOMINAL_RANGE.Mask() == 0x00007000u, "nominal range: bits 12-14");
static_assert(COLORINFO_TRANSFER_MATRIX.Mask() == 0x00038000u, "transfer matrix: bits 15-17");
static_assert(COLORINFO_LIGHTING.Mask() == 0x003C0000u, "lighting: bits 18-21");
static_assert(COLORINFO_PRIMARIES.Mask() == 0x07C00000u, "primaries: bits 22-26");
static_assert(COLORINFO_TRANSFER_FUNCTION.Mask() == 0xF8000000u, "transfer function: bits 27-31");
static_assert((COLORINFO_CHROMA_SITING.Mask() | COLORINFO_NOMINAL_RANGE.Mask() | COLORINFO_TRANSFER_MATRIX.Mask() |
               COLORINFO_LIGHTING.Mask() | COLORINFO_PRIMARIES.Mask() | COLORINFO_TRANSFER_FUNCTION.Mask()) ==
                  0xFFFFFF00u,
              "the fields fill bits 8-31 without overlap");

// Chroma siting: a combination of these bits (DXVA_VideoChromaSubsampling).
inline constexpr uint32_t CHROMA_SITING_UNKNOWN = 0;
inline constexpr uint32_t CHROMA_SITING_VERTICALLY_ALIGNED = 0x1;  // chroma planes aligned
inline constexpr uint32_t CHROMA_SITING_VERTICALLY_COSITED = 0x2;  // chroma on the top luma row
inline constexpr uint32_t CHROMA_SITING_HORIZONTALLY_COSITED = 0x4;  // chroma on the left luma column
inline constexpr uint32_t CHROMA_SITING_PROGRESSIVE = 0x8;
// The usual combinations.
inline constexpr uint32_t CHROMA_SITING_MPEG1 = 0x1;  // centred (MPEG-1, JPEG)
inline constexpr uint32_t CHROMA_SITING_MPEG2 = 0x5;  // left (MPEG-2, H.264, HEVC)
inline constexpr uint32_t CHROMA_SITING_DV_PAL = 0x6;
inline constexpr uint32_t CHROMA_SITING_COSITED = 0x7;  // top-left (BT.2020 4:2:0 when so declared)

// Nominal range (DXVA_NominalRange, MFNominalRange).
inline constexpr uint32_t NOMINAL_RANGE_UNKNOWN = 0;
inline constexpr uint32_t NOMINAL_RANGE_FULL = 1;     // 0-255
inline constexpr uint32_t NOMINAL_RANGE_LIMITED = 2;  // 16-235
inline constexpr uint32_t NOMINAL_RANGE_48_208 = 3;
inline constexpr uint32_t NOMINAL_RANGE_64_127 = 4;

// Transfer matrix (DXVA_VideoTransferMatrix, MFVideoTransferMatrix).
inline constexpr uint32_t TRANSFER_MATRIX_UNKNOWN = 0;
inline constexpr uint32_t TRANSFER_MATRIX_BT709 = 1;
inline constexpr uint32_t TRANSFER_MATRIX_BT601 = 2;
inline constexpr uint32_t TRANSFER_MATRIX_SMPTE240M = 3;
inline constexpr uint32_t TRANSFER_MATRIX_BT2020_10 = 4;  // non-constant luminance
inline constexpr uint32_t TRANSFER_MATRIX_BT2020_12 = 5;  // non-constant luminance

// Lighting (DXVA_VideoLighting).
inline constexpr uint32_t VIDEO_LIGHTING_UNKNOWN = 0;
inline constexpr uint32_t VIDEO_LIGHTING_BRIGHT = 1;
inline constexpr uint32_t VIDEO_LIGHTING_OFFICE = 2;
inline constexpr uint32_t VIDEO_LIGHTING_DIM = 3;
inline constexpr uint32_t VIDEO_LIGHTING_DARK = 4;

// Primaries (DXVA_VideoPrimaries, MFVideoPrimaries).
inline constexpr uint32_t VIDEO_PRIMARIES_UNKNOWN = 0;
inline constexpr uint32_t VIDEO_PRIMARIES_BT709 = 2;
inline constexpr uint32_t VIDEO_PRIMARIES_BT470_2_SYSM = 3;
inline constexpr uint32_t VIDEO_PRIMARIES_BT470_2_SYSBG = 4;
inline constexpr uint32_t VIDEO_PRIMARIES_SMPTE170M = 5;
inline constexpr uint32_t VIDEO_PRIMARIES_SMPTE240M = 6;
inline constexpr uint32_t VIDEO_PRIMARIES_EBU3213 = 7;
inline constexpr uint32_t VIDEO_PRIMARIES_SMPTE_C = 8;
inline constexpr uint32_t VIDEO_PRIMARIES_BT2020 = 9;

// Transfer function (DXVA_VideoTransferFunction, MFVideoTransferFunction).
inline constexpr uint32_t TRANSFER_FUNCTION_UNKNOWN = 0;
inline constexpr uint32_t TRANSFER_FUNCTION_10 = 1;  // linear
inline constexpr uint32_t TRANSFER_FUNCTION_22 = 4;
inline constexpr uint32_t TRANSFER_FUNCTION_709 = 5;
inline constexpr uint32_t TRANSFER_FUNCTION_240M = 6;
inline constexpr uint32_t TRANSFER_FUNCTION_SRGB = 7;
inline constexpr uint32_t TRANSFER_FUNCTION_2020 = 13;
inline constexpr uint32_t TRANSFER_FUNCTION_ST2084 = 15;  // PQ
inline constexpr uint32_t TRANSFER_FUNCTION_HLG = 16;

// The fields of one colour description, as a host fills them in.
struct ExtendedColorInfo {
    uint32_t chromaSiting = CHROMA_SITING_UNKNOWN;
    uint32_t nominalRange = NOMINAL_RANGE_UNKNOWN;
    uint32_t transferMatrix = TRANSFER_MATRIX_UNKNOWN;
    uint32_t lighting = VIDEO_LIGHTING_UNKNOWN;
    uint32_t primaries = VIDEO_PRIMARIES_UNKNOWN;
    uint32_t transferFunction = TRANSFER_FUNCTION_UNKNOWN;

    // dwControlFlags with AMCONTROL_COLORINFO_PRESENT and these fields;
    // |lowFlags| keeps the other bits of the low byte (AMCONTROL_USED...).
    constexpr uint32_t ToControlFlags(uint32_t lowFlags = 0) const {
        return (lowFlags & 0x7Fu) | AMCONTROL_COLORINFO_PRESENT | COLORINFO_CHROMA_SITING.Put(chromaSiting) |
               COLORINFO_NOMINAL_RANGE.Put(nominalRange) | COLORINFO_TRANSFER_MATRIX.Put(transferMatrix) |
               COLORINFO_LIGHTING.Put(lighting) | COLORINFO_PRIMARIES.Put(primaries) |
               COLORINFO_TRANSFER_FUNCTION.Put(transferFunction);
    }

    // The fields of dwControlFlags; all unknown when
    // AMCONTROL_COLORINFO_PRESENT is clear.
    static constexpr ExtendedColorInfo FromControlFlags(uint32_t controlFlags) {
        ExtendedColorInfo info;
        if (controlFlags & AMCONTROL_COLORINFO_PRESENT) {
            info.chromaSiting = COLORINFO_CHROMA_SITING.Get(controlFlags);
            info.nominalRange = COLORINFO_NOMINAL_RANGE.Get(controlFlags);
            info.transferMatrix = COLORINFO_TRANSFER_MATRIX.Get(controlFlags);
            info.lighting = COLORINFO_LIGHTING.Get(controlFlags);
            info.primaries = COLORINFO_PRIMARIES.Get(controlFlags);
            info.transferFunction = COLORINFO_TRANSFER_FUNCTION.Get(controlFlags);
        }
        return info;
    }
};

static_assert(ExtendedColorInfo{CHROMA_SITING_MPEG2, NOMINAL_RANGE_LIMITED, TRANSFER_MATRIX_BT709,
                                VIDEO_LIGHTING_UNKNOWN, VIDEO_PRIMARIES_BT709, TRANSFER_FUNCTION_709}
                      .ToControlFlags() == 0x2880A580u,
              "BT.709 limited range, left-sited chroma");
static_assert(ExtendedColorInfo::FromControlFlags(0x2880A580u).transferFunction == TRANSFER_FUNCTION_709 &&
                  ExtendedColorInfo::FromControlFlags(0x2880A500u).transferMatrix == TRANSFER_MATRIX_UNKNOWN,
              "fields read back only with AMCONTROL_COLORINFO_PRESENT");

}  // namespace OrvaMediaAPI
