// The presenter's paint entry and device events (its second interface; the
// first is IImagePresenter).
#pragma once

#include "ICanvas.h"
#include "IVideoDeviceEventCallback.h"

namespace OrvaMediaAPI {

ORVA_DEFINE_GUID(IID_IPresentLayer, 0x738303FB, 0x4B75, 0x4F42, 0xBD, 0xA7, 0x37, 0x89, 0xA0, 0x1E, 0xF0, 0x84);

struct IPresentLayer : public IVideoDeviceEventCallback {
    // slot 3 OnDeviceLost, slot 4 OnDeviceReset (IVideoDeviceEventCallback):
    // both are passed to the effect array first.
    // Draws the newest (or last) input frame into a canvas of this module's
    // canvas chain. ERR_FORMAT_MISMATCH_10BIT reports a drawn HDR10 frame on an
    // SDR canvas.
    virtual int32_t ORVA_CALL Paint(ICanvas* canvas) = 0;  // slot 5
};

}  // namespace OrvaMediaAPI
