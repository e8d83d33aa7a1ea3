// Settings of the colour adjustment effect. 0 means no change; -100 and 100
// are the full effect either way. Values are stored unclamped. The effect's
// IImageEffect/IImageFilterEffect side is reached through QueryInterface.
#pragma once

#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IImageAdjustColor, "3A34D268-288E-438A-99F8-53C74879DE4F")

namespace OrvaMediaAPI {

struct IImageAdjustColor : public IUnknown {
    virtual void ORVA_CALL SetBrightness(int32_t value) = 0;  // slot 3
    virtual void ORVA_CALL SetContrast(int32_t value) = 0;    // slot 4
    virtual void ORVA_CALL SetSaturation(int32_t value) = 0;  // slot 5
    virtual void ORVA_CALL SetTint(int32_t value) = 0;        // slot 6
};

}  // namespace OrvaMediaAPI
