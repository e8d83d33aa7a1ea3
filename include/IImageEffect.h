// An entry of the presenter's effect array. The presenter initialises each
// effect with its video device, forwards device loss and reset to it, and
// runs the enabled ones on every paint through IImageFilterEffect::Process.
#pragma once

#include "IVideoDevice.h"
#include "IVideoDeviceEventCallback.h"

// Shared with IImageFilterEffect: a query for it yields the filter side.
ORVA_INTERFACE_ID(OrvaMediaAPI, IImageEffect, "FD12A8ED-21C4-4C89-98AB-030221E2A540")

namespace OrvaMediaAPI {

// GetEffectType values.
// Reads the source frame and writes a separate target frame; the presenter
// then swaps the two so the next effect reads this one's output.
inline constexpr uint32_t IMAGE_EFFECT_TYPE_FILTER = 0;
// Works on the frame given as first argument; the presenter swaps nothing and
// leaves the second argument undefined. No effect of this module is one.
inline constexpr uint32_t IMAGE_EFFECT_TYPE_IN_PLACE = 1;

struct IImageEffect : public IVideoDeviceEventCallback {
    // slot 3 OnDeviceLost, slot 4 OnDeviceReset (IVideoDeviceEventCallback)
    virtual uint32_t ORVA_CALL GetEffectType() = 0;  // slot 5
    // 1 when running the effect would change the picture; 0 makes the presenter skip it.
    virtual BOOL ORVA_CALL IsEnabled() = 0;  // slot 6
    // Binds the effect to a Direct3D 11 video device and creates its GPU objects.
    virtual int32_t ORVA_CALL Initialize(IVideoDevice* device) = 0;  // slot 7
};

}  // namespace OrvaMediaAPI
