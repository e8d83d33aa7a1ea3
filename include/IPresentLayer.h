// The presenter's paint entry and device events (its second interface; the
// first is IImagePresenter).
#pragma once

#include "ICanvas.h"
#include "IVideoDeviceEventCallback.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IPresentLayer, "738303FB-4B75-4F42-BDA7-3789A01EF084")

namespace OrvaMediaAPI {

struct IPresentLayer : public IVideoDeviceEventCallback {
    // slot 3 OnDeviceLost, slot 4 OnDeviceReset (IVideoDeviceEventCallback):
    // both are passed to the effect array first.
    // Draws the newest (or last) input frame into a canvas of this module's
    // canvas chain. ERR_FORMAT_MISMATCH_10BIT reports a drawn HDR10 frame on an
    // SDR canvas.
    virtual int32_t ORVA_CALL Paint(ICanvas* canvas) = 0;  // slot 5
};

}  // namespace OrvaMediaAPI
