// The processing side of an image effect.
#pragma once

#include "IImageEffect.h"
#include "IImageFrame.h"

// Same value as IID_IImageEffect.
ORVA_INTERFACE_ID(OrvaMediaAPI, IImageFilterEffect, "FD12A8ED-21C4-4C89-98AB-030221E2A540")

namespace OrvaMediaAPI {

struct IImageFilterEffect : public IImageEffect {
    // slots 3 to 7: IImageEffect
    // Two texture-backed frames of equal size; does not consult IsEnabled.
    virtual int32_t ORVA_CALL Process(IImageFrame* source, IImageFrame* target) = 0;  // slot 8
};

}  // namespace OrvaMediaAPI
