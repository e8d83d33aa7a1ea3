// Makes image frames on the video device: empty ones (8-bit B8G8R8A8 or
// 10-bit R10G10B10A2) and ones filled from B8G8R8A8 pixels in memory.
#pragma once

#include "IImageFrame.h"
#include "IVideoDeviceEventCallback.h"

namespace OrvaMediaAPI {

// Shared with IVideoFrameProcesser: either object answers this identifier.
ORVA_DEFINE_GUID(IID_IImageFactory, 0x6BF95DDE, 0x49FF, 0x4BEE, 0xA0, 0xAC, 0x49, 0x8B, 0x96, 0xF0, 0xBE, 0x56);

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
