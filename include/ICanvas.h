// A render target handed to the host: the swap chain's back buffer for one
// presentation, or an off-screen texture.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

ORVA_DEFINE_GUID(IID_ICanvas, 0x394BB2BB, 0x5E15, 0x4261, 0xB7, 0xFC, 0xE1, 0x7E, 0x3F, 0x05, 0x1F, 0xF2);

// Back-buffer canvases carry tag 0, so the presenter uses its display mode
// setting; any other tag (given to CreateCanvas) is used as the display mode.
inline constexpr uint32_t CANVAS_TAG_BACK_BUFFER = 0;

struct ICanvas : public IUnknown {
    ORVA_STRUCT_GETTER(SIZE, GetSize);  // slot 3
    // `rect` (may be null) only decides whether anything is cleared: a
    // non-empty one clears the whole canvas. colour is 0x00BBGGRR.
    virtual void ORVA_CALL Clear(const RECT* rect, uint32_t colour) = 0;  // slot 4
    virtual uint32_t ORVA_CALL GetTag() = 0;                              // slot 5
};

}  // namespace OrvaMediaAPI
