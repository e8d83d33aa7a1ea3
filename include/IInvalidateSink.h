// The host's repaint request. The presenter calls it only after releasing its
// own lock, so the host may paint from inside.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

ORVA_DEFINE_GUID(IID_IInvalidateSink, 0x26B3C820, 0x5F85, 0x4F40, 0x9A, 0xF0, 0xD1, 0x8E, 0x3C, 0xDF, 0xDF, 0xA8);

// The flag the presenter passes for its own repaint requests; SetInputFrame
// passes the caller's flag through instead.
inline constexpr uint32_t INVALIDATE_REPAINT = 1;

struct IInvalidateSink : public IUnknown {
    virtual int32_t ORVA_CALL Invalidate(uint32_t flags) = 0;  // slot 3
};

}  // namespace OrvaMediaAPI
