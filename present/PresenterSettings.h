// How the host wants the picture shown: placement, turning, mirroring and the
// switches of the built-in stages. Written by the IImagePresenter setters
// under the presenter's lock and read by Paint under the same lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "IImagePresenter.h"
#include "OrvaAttributeKeys.h"

namespace OrvaMediaAPI::Impl {

struct PresenterSettings {
    uint32_t displayMode = DISPLAY_MODE_FIT;
    uint32_t rotation = ROTATION_NONE;
    bool mirror = false;
    bool flip = false;
    // Written without the lock by SetAlphaBlend.
    std::atomic<bool> blendingOn{false};
};

}  // namespace OrvaMediaAPI::Impl
