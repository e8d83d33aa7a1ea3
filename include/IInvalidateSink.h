// The host's repaint request. The presenter calls it only after releasing its
// own lock, so the host may paint from inside.
#pragma once

#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IInvalidateSink, "26B3C820-5F85-4F40-9AF0-D18E3CDFDFA8")

namespace OrvaMediaAPI {

// The flag the presenter passes for its own repaint requests; SetInputFrame
// passes the caller's flag through instead.
inline constexpr uint32_t INVALIDATE_REPAINT = 1;

struct IInvalidateSink : public IUnknown {
    virtual int32_t ORVA_CALL Invalidate(uint32_t flags) = 0;  // slot 3
};

}  // namespace OrvaMediaAPI
