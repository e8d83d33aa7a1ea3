// Turns decoded frames (decoder textures or planar YUV in memory) into RGB
// image frames carrying the stream's rotation, flip, aspect ratio, stamp and
// HDR10 record.
#pragma once

#include "IImageFrame.h"
#include "IMediaType.h"
#include "IVideoDeviceEventCallback.h"
#include "IVideoFrame.h"

// Shared with IImageFactory: either object answers this identifier.
ORVA_INTERFACE_ID(OrvaMediaAPI, IVideoFrameProcesser, "6BF95DDE-49FF-4BEE-A0AC-498B96F0BE56")

namespace OrvaMediaAPI {

struct IVideoFrameProcesser : public IVideoDeviceEventCallback {
    // slot 3 OnDeviceLost, slot 4 OnDeviceReset (IVideoDeviceEventCallback)
    // Reads size, rotation, flip, aspect ratio and subtype once and picks the converter.
    virtual int32_t ORVA_CALL SetSourceMediaType(IMediaType* type) = 0;  // slot 5
    // Either pointer may be null. ERR_INVALID_STATE before a media type was accepted.
    virtual int32_t ORVA_CALL GetNativeVideoSize(SIZE* native, SIZE* display) = 0;  // slot 6
    virtual int32_t ORVA_CALL ConvertToImageFrame(IVideoFrame* frame, IImageFrame** image) = 0;  // slot 7
    virtual void ORVA_CALL SetDeinterlace(uint32_t enable) = 0;       // slot 8: non-zero = on
    virtual void ORVA_CALL SetShaderConversion(uint32_t enable) = 0;  // slot 9: non-zero = on
};

}  // namespace OrvaMediaAPI
