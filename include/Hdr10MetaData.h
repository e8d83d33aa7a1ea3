// The HDR10 mastering record that travels with decoded frames, image frames,
// the canvas chain's HDR10 output and the host's HDR notification. It is
// passed and stored by value; its byte layout is shared with the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace OrvaMediaAPI {

struct Hdr10MetaData {
    uint8_t valid;       // non-zero when the record holds metadata
    uint8_t secondFlag;  // carried along and logged, never interpreted here
    // Chromaticities in DXGI_HDR_METADATA_HDR10 units (value x 50000).
    uint16_t redX;
    uint16_t redY;
    uint16_t greenX;
    uint16_t greenY;
    uint16_t blueX;
    uint16_t blueY;
    uint16_t whitePointX;
    uint16_t whitePointY;
    uint16_t padding;                // keeps the luminances 4-byte aligned; unused
    uint32_t maxMasteringLuminance;  // as DXGI_HDR_METADATA_HDR10::MaxMasteringLuminance
    uint32_t minMasteringLuminance;  // as DXGI_HDR_METADATA_HDR10::MinMasteringLuminance
    uint16_t maxCLL;                 // maximum content light level
    uint16_t maxFALL;                // maximum frame-average light level
};

static_assert(sizeof(Hdr10MetaData) == 32, "the record is 32 bytes");
// Passed by value in slots: being larger than 8 bytes and trivially
// copyable, MSVC and GCC both pass it as the address of a caller's copy.
static_assert(__is_trivially_copyable(Hdr10MetaData), "passed by value across the boundary");
static_assert(offsetof(Hdr10MetaData, valid) == 0, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, secondFlag) == 1, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, redX) == 2, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, redY) == 4, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, greenX) == 6, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, greenY) == 8, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, blueX) == 10, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, blueY) == 12, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, whitePointX) == 14, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, whitePointY) == 16, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, padding) == 18, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, maxMasteringLuminance) == 20, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, minMasteringLuminance) == 24, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, maxCLL) == 28, "layout shared with the host");
static_assert(offsetof(Hdr10MetaData, maxFALL) == 30, "layout shared with the host");

}  // namespace OrvaMediaAPI
