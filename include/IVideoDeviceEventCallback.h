// Device loss and reset notifications. The video device keeps no list of its
// dependants: whoever holds an object that implements this interface calls
// OnDeviceLost on it, then IVideoDevice::ResetDevice, then OnDeviceReset.
#pragma once

#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IVideoDeviceEventCallback, "AAF1D078-376B-4DFD-994B-96A688A0DDFB")

namespace OrvaMediaAPI {

struct IVideoDeviceEventCallback : public IUnknown {
    // Drop every Direct3D object made with the old device.
    virtual void ORVA_CALL OnDeviceLost() = 0;  // slot 3
    // Fetch the new device from the video device and rebuild.
    virtual void ORVA_CALL OnDeviceReset() = 0;  // slot 4
};

}  // namespace OrvaMediaAPI
