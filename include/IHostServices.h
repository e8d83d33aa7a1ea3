// The host's own service provider: the presenter falls back to it for
// services the video device does not offer, and finds IHdrNotify through it.
#pragma once

#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IHostServices, "411DD745-6843-4B1A-85F8-8484E2A18FBF")

namespace OrvaMediaAPI {

struct IHostServices : public IUnknown {
    virtual int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) = 0;  // slot 3
};

}  // namespace OrvaMediaAPI
