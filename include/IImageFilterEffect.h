// The processing side of an image effect.
#pragma once

#include "IImageEffect.h"
#include "IImageFrame.h"

namespace OrvaMediaAPI {

// Same value as IID_IImageEffect.
ORVA_DEFINE_GUID(IID_IImageFilterEffect, 0xFD12A8ED, 0x21C4, 0x4C89, 0x98, 0xAB, 0x03, 0x02, 0x21, 0xE2, 0xA5, 0x40);

struct IImageFilterEffect : public IImageEffect {
    // slots 3 to 7: IImageEffect
    // Two texture-backed frames of equal size; does not consult IsEnabled.
    virtual int32_t ORVA_CALL Process(IImageFrame* source, IImageFrame* target) = 0;  // slot 8
};

}  // namespace OrvaMediaAPI
