// The decoder side of a decoded frame, reached from IVideoFrame by QueryInterface.
#pragma once

#include "DecoderFrameRecord.h"
#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IDecodedFrame, "7E29499F-5A41-4D61-A7B1-BB276713243C")

namespace OrvaMediaAPI {

struct IDecodedFrame : public IUnknown {
    // The record stays owned by the frame.
    virtual int32_t ORVA_CALL GetAVFrame(AVFrame** frame) = 0;  // slot 3
};

}  // namespace OrvaMediaAPI
