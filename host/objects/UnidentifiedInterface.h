// Interfaces the module never queries carry no identifier; host objects that
// implement one answer QueryInterface for IUnknown only.
#pragma once

#include "OrvaBase.h"

namespace OrvaPlayer::Host {

inline constexpr GUID kUnidentifiedInterface = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace OrvaPlayer::Host
