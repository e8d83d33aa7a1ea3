// Vendor questions about the video device's adapter. Not reachable through
// QueryInterface: ask IVideoDevice::GetService(VIDEO_DEVICE_SERVICE, IID_ICardType).
#pragma once

#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, ICardType, "CE96AD97-E96F-4AC7-B367-10291F0F5EE1")

namespace OrvaMediaAPI {

struct ICardType : public IUnknown {
    virtual bool ORVA_CALL IsNvidiaCard() = 0;  // slot 3
    virtual bool ORVA_CALL IsIntelCard() = 0;   // slot 4
};

}  // namespace OrvaMediaAPI
