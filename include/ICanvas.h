// A render target handed to the host: the swap chain's back buffer for one
// presentation, or an off-screen texture.
#pragma once

#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, ICanvas, "394BB2BB-5E15-4261-B7FC-E17E3F051FF2")

namespace OrvaMediaAPI {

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
