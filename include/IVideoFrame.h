// One decoded frame as the host hands it to IVideoFrameProcesser.
#pragma once

#include "Hdr10MetaData.h"
#include "IDecodedFrame.h"
#include "OrvaBase.h"

namespace OrvaMediaAPI {

// Must answer QueryInterface for IID_IDecodedFrame. The module never asks for
// IVideoFrame itself, so it carries no identifier here.
struct IVideoFrame : public IUnknown {
    // Copied to the image frame's ATTR_FRAME_STAMP.
    virtual uint64_t ORVA_CALL GetFrameStamp() = 0;  // slot 3
    // A non-zero first byte (valid) makes the processer produce a 10-bit image.
    ORVA_STRUCT_GETTER(Hdr10MetaData, GetHDR10MetaData);  // slot 4
};

}  // namespace OrvaMediaAPI
