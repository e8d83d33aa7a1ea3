// Makes image frames on the video device: empty ones (8-bit B8G8R8A8 or
// 10-bit R10G10B10A2) and ones filled from B8G8R8A8 pixels in memory.
#pragma once

#include "IImageFrame.h"
#include "IVideoDeviceEventCallback.h"

// Shared with IVideoFrameProcesser: either object answers this identifier.
ORVA_INTERFACE_ID(OrvaMediaAPI, IImageFactory, "6BF95DDE-49FF-4BEE-A0AC-498B96F0BE56")

namespace OrvaMediaAPI {

struct IImageFactory : public IVideoDeviceEventCallback {
    // slot 3 OnDeviceLost, slot 4 OnDeviceReset (IVideoDeviceEventCallback)
    virtual int32_t ORVA_CALL CreateImage(int32_t width, int32_t height, IImageFrame** image,
                                          bool tenBit) = 0;  // slot 5
    // topDown is false when the first row in memory is the picture's bottom row.
    virtual int32_t ORVA_CALL CreateImageWithBits(const void* pixels, int32_t width, int32_t height,
                                                  int32_t pitch, bool topDown,
                                                  IImageFrame** image) = 0;  // slot 6
};

}  // namespace OrvaMediaAPI
