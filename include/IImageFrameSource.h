// What the host hands to IImagePresenter::SetInputFrame. The presenter only
// activates the newest source at paint time, so frames that are never painted
// are never made.
#pragma once

#include "IImageFrame.h"

namespace OrvaMediaAPI {

// The module never queries for this interface, so it carries no identifier here.
struct IImageFrameSource : public IUnknown {
    // Yields the frame to paint with one reference for the caller.
    virtual int32_t ORVA_CALL Activate(IImageFrame** frame) = 0;  // slot 3
};

}  // namespace OrvaMediaAPI
