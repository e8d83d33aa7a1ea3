// The host object given to VideoDeviceFactory::CreatePresenter. The presenter
// uses only its GetService (slot 10), with VIDEO_DEVICE_SERVICE, to find
// IInvalidateSink, IHostServices and IVideoDevice. Slots 3 to 9 belong to the
// host's wider interface; a host with nothing behind them can return
// ERR_NOT_IMPLEMENTED from each.
#pragma once

#include "OrvaBase.h"
#include "OrvaServiceIds.h"

namespace OrvaMediaAPI {

// The module never queries for this interface, so it carries no identifier here.
struct IPresentationContext : public IUnknown {
    virtual int32_t ORVA_CALL Reserved3() = 0;  // slot 3
    virtual int32_t ORVA_CALL Reserved4() = 0;  // slot 4
    virtual int32_t ORVA_CALL Reserved5() = 0;  // slot 5
    virtual int32_t ORVA_CALL Reserved6() = 0;  // slot 6
    virtual int32_t ORVA_CALL Reserved7() = 0;  // slot 7
    virtual int32_t ORVA_CALL Reserved8() = 0;  // slot 8
    virtual int32_t ORVA_CALL Reserved9() = 0;  // slot 9
    virtual int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) = 0;  // slot 10
};

}  // namespace OrvaMediaAPI
