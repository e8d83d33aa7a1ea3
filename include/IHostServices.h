// The host's own service provider: the presenter falls back to it for
// services the video device does not offer, and finds IHdrNotify through it.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

ORVA_DEFINE_GUID(IID_IHostServices, 0x411DD745, 0x6843, 0x4B1A, 0x85, 0xF8, 0x84, 0x84, 0xE2, 0xA1, 0x8F, 0xBF);

struct IHostServices : public IUnknown {
    virtual int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) = 0;  // slot 3
};

}  // namespace OrvaMediaAPI
