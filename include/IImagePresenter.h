// Settings, input frames and the effect array of the presenter. Most setters
// ask the host to repaint (IInvalidateSink) after releasing the presenter's
// lock and return that call's result.
#pragma once

#include "IAutoEnhanceCallback.h"
#include "IImageEffect.h"
#include "IImageFrameSource.h"
#include "IInvalidateSink.h"
#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IImagePresenter, "D5994F69-44D2-4FE4-B825-41C073B178F0")

namespace OrvaMediaAPI {

// Display modes (SetDisplayMode, or a canvas tag other than 0).
inline constexpr uint32_t DISPLAY_MODE_FIT = 1;       // largest box with the picture's shape, centred
inline constexpr uint32_t DISPLAY_MODE_FILL = 2;      // whole canvas, picture cropped to keep its shape
inline constexpr uint32_t DISPLAY_MODE_STRETCH = 3;   // whole canvas, shape not kept
inline constexpr uint32_t DISPLAY_MODE_BOX_16_9 = 4;  // centred 16:9 box
inline constexpr uint32_t DISPLAY_MODE_BOX_4_3 = 5;   // centred 4:3 box
inline constexpr uint32_t DISPLAY_MODE_ORIGINAL = 6;  // own size, centred, when it fits; else as FIT

struct IImagePresenter : public IUnknown {
    // Returns the new flag, 1 or 0; no repaint.
    virtual int32_t ORVA_CALL SetAlphaBlend(uint32_t enable) = 0;  // slot 3
    // index < 0 appends (no repaint); otherwise the effect goes to that index,
    // which must be free. The presenter calls the effect's Initialize first.
    virtual int32_t ORVA_CALL AddImageEffect(int32_t index, IImageEffect* effect) = 0;  // slot 4
    // Empties the effect's entry; later indices do not move.
    virtual int32_t ORVA_CALL RemoveImageEffect(IImageEffect* effect) = 0;  // slot 5
    virtual int32_t ORVA_CALL ClearInputFrame() = 0;                        // slot 6
    virtual int32_t ORVA_CALL Invalidate() = 0;                             // slot 7
    // The video device's services, then the host services'.
    virtual int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) = 0;  // slot 8
    // The source is activated at the next paint; one not painted before the
    // next call is dropped. `invalidateFlags` goes to IInvalidateSink as is.
    virtual int32_t ORVA_CALL SetInputFrame(IImageFrameSource* source, uint32_t invalidateFlags) = 0;  // slot 9
    virtual int32_t ORVA_CALL SetDisplayMode(uint32_t mode) = 0;     // slot 10: DISPLAY_MODE_*
    virtual int32_t ORVA_CALL SetRotation(uint32_t rotation) = 0;    // slot 11: quarter turns, added to the frame's
    virtual int32_t ORVA_CALL SetMirror(uint32_t enable) = 0;        // slot 12
    virtual int32_t ORVA_CALL SetFlip(uint32_t enable) = 0;          // slot 13
    // 1 when super-resolution is on (or was switched off), 0 when it could not be set up.
    virtual int32_t ORVA_CALL EnableSuperResolution(uint32_t enable) = 0;  // slot 14
    // Where the current input frame would land in a canvas of that size under
    // the display mode setting; 1 with the rectangle, 0 without an input frame.
    virtual int32_t ORVA_CALL GetDisplayRect(int32_t canvasWidth, int32_t canvasHeight, RECT* rect) = 0;  // slot 15
    // The companion (may be null) is told when the switch has taken effect.
    virtual int32_t ORVA_CALL SetAutoEnhance(uint32_t enable, uint32_t animate,
                                             IAutoEnhanceCallback* companion) = 0;  // slot 16
    // Pixelates the rectangle, given in canvas coordinates; the area follows
    // the picture when its placement changes. Empty rectangles are ignored.
    virtual int32_t ORVA_CALL AddMosaicArea(const RECT* area) = 0;  // slot 17
    virtual int32_t ORVA_CALL ClearMosaicAreas() = 0;               // slot 18
};

}  // namespace OrvaMediaAPI
