// Burns an overlay (subtitle, on-screen picture) into an image frame with
// alpha blending; an R10G10B10A2 target gets the 8-bit overlay in HDR10 space.
#pragma once

#include "IImageFrame.h"
#include "IVideoDeviceEventCallback.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IImageCompositor, "C8526719-2035-468D-936B-C0DBE58148EA")

namespace OrvaMediaAPI {

struct IImageCompositor : public IVideoDeviceEventCallback {
    // slot 3 OnDeviceLost, slot 4 OnDeviceReset (IVideoDeviceEventCallback)
    // Scales sourceRect of the source into targetRect of the target. A null
    // rectangle means the whole frame; given ones are used unclipped.
    virtual int32_t ORVA_CALL AlphaBlend(IImageFrame* source, const RECT* sourceRect, IImageFrame* target,
                                         const RECT* targetRect) = 0;  // slot 5
};

}  // namespace OrvaMediaAPI
