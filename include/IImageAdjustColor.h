// Settings of the colour adjustment effect. 0 means no change; -100 and 100
// are the full effect either way. Values are stored unclamped. The effect's
// IImageEffect/IImageFilterEffect side is reached through QueryInterface.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

ORVA_DEFINE_GUID(IID_IImageAdjustColor, 0x3A34D268, 0x288E, 0x438A, 0x99, 0xF8, 0x53, 0xC7, 0x48, 0x79, 0xDE, 0x4F);

struct IImageAdjustColor : public IUnknown {
    virtual void ORVA_CALL SetBrightness(int32_t value) = 0;  // slot 3
    virtual void ORVA_CALL SetContrast(int32_t value) = 0;    // slot 4
    virtual void ORVA_CALL SetSaturation(int32_t value) = 0;  // slot 5
    virtual void ORVA_CALL SetTint(int32_t value) = 0;        // slot 6
};

}  // namespace OrvaMediaAPI
