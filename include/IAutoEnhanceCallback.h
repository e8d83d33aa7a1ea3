// The companion object the host passes to IImagePresenter::SetAutoEnhance: it
// is told when a change of the auto-enhance switch has shown on screen.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

// The module never queries for this interface, so it carries no identifier here.
struct IAutoEnhanceCallback : public IUnknown {
    // Enhanced drawing is in use and the switch-on wipe has finished.
    virtual void ORVA_CALL OnAutoEnhanceActivated() = 0;  // slot 3
    // A paint drew without the enhancement after the switch changed.
    virtual void ORVA_CALL OnAutoEnhanceDeactivated() = 0;  // slot 4
};

}  // namespace OrvaMediaAPI
