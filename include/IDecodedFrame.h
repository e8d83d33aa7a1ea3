// The decoder side of a decoded frame, reached from IVideoFrame by QueryInterface.
#pragma once

#include "DecoderFrameRecord.h"
#include "OrvaBase.h"

namespace OrvaMediaAPI {

ORVA_DEFINE_GUID(IID_IDecodedFrame, 0x7E29499F, 0x5A41, 0x4D61, 0xA7, 0xB1, 0xBB, 0x27, 0x67, 0x13, 0x24, 0x3C);

struct IDecodedFrame : public IUnknown {
    // The record stays owned by the frame.
    virtual int32_t ORVA_CALL GetAVFrame(AVFrame** frame) = 0;  // slot 3
};

}  // namespace OrvaMediaAPI
