// Vendor questions about the video device's adapter. Not reachable through
// QueryInterface: ask IVideoDevice::GetService(VIDEO_DEVICE_SERVICE, IID_ICardType).
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

ORVA_DEFINE_GUID(IID_ICardType, 0xCE96AD97, 0xE96F, 0x4AC7, 0xB3, 0x67, 0x10, 0x29, 0x1F, 0x0F, 0x5E, 0xE1);

struct ICardType : public IUnknown {
    virtual bool ORVA_CALL IsNvidiaCard() = 0;  // slot 3
    virtual bool ORVA_CALL IsIntelCard() = 0;   // slot 4
};

}  // namespace OrvaMediaAPI
