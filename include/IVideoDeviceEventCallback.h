// Device loss and reset notifications. The video device keeps no list of its
// dependants: whoever holds an object that implements this interface calls
// OnDeviceLost on it, then IVideoDevice::ResetDevice, then OnDeviceReset.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

ORVA_DEFINE_GUID(IID_IVideoDeviceEventCallback, 0xAAF1D078, 0x376B, 0x4DFD, 0x99, 0x4B, 0x96, 0xA6, 0x88, 0xA0, 0xDD, 0xFB);

struct IVideoDeviceEventCallback : public IUnknown {
    // Drop every Direct3D object made with the old device.
    virtual void ORVA_CALL OnDeviceLost() = 0;  // slot 3
    // Fetch the new device from the video device and rebuild.
    virtual void ORVA_CALL OnDeviceReset() = 0;  // slot 4
};

}  // namespace OrvaMediaAPI
