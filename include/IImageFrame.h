// The module's picture: one Direct3D 11 texture, its size, an attribute
// store and an HDR10 record.
#pragma once

#include <d3d11.h>

#include "Hdr10MetaData.h"
#include "IAttributes.h"
#include "OrvaAttributeKeys.h"
#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IImageFrame, "53E3BFC5-96F1-44EE-A2EF-63174059C0D9")

namespace OrvaMediaAPI {

struct IImageFrame : public IUnknown {
    // No reference is added for the caller.
    virtual OrvaPlayer::Common::IAttributes* ORVA_CALL GetAttributes() = 0;  // slot 3
    ORVA_STRUCT_GETTER(SIZE, GetSize);  // slot 4
    // Both 0 when the frame has no aspect ratio.
    virtual void ORVA_CALL GetAspectRatio(int32_t* numerator, int32_t* denominator) = 0;  // slot 5
    virtual uint32_t ORVA_CALL GetRotation() = 0;  // slot 6: quarter turns, 0 to 3
    virtual uint32_t ORVA_CALL GetFlip() = 0;      // slot 7
    // Only IID_ID3D11Texture2D; the caller receives a counted reference.
    virtual int32_t ORVA_CALL GetBuffer(REFIID riid, void** buffer) = 0;  // slot 8
    // One 4-byte pixel of a dynamic texture; 0 for anything unreadable.
    virtual uint32_t ORVA_CALL GetPixel(int32_t x, int32_t y) = 0;  // slot 9
    // Writes into a dynamic texture of exactly width x height. `pitch` is the
    // source's row distance in bytes; `rects` (may be null) limits the copy.
    virtual int32_t ORVA_CALL Update(const void* pixels, int32_t width, int32_t height, int32_t pitch,
                                     bool topDown, const RECT* rects, uint32_t rectCount) = 0;  // slot 10
    virtual void ORVA_CALL SetHDR10MetaData(Hdr10MetaData metaData) = 0;  // slot 11
    ORVA_STRUCT_GETTER(Hdr10MetaData, GetHDR10MetaData);              // slot 12
};

}  // namespace OrvaMediaAPI
