// The host's HDR notification, obtained from IHostServices with
// VIDEO_DEVICE_SERVICE. The presenter calls only slot 28, whenever it has to
// convert a picture between SDR and HDR10 for the canvas. The slots before it
// belong to the host's wider interface; a host with nothing behind them can
// return ERR_NOT_IMPLEMENTED from each.
#pragma once

#include "Hdr10MetaData.h"
#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IHdrNotify, "C7CEBE62-9B65-4A73-9943-53D4A804024F")

namespace OrvaMediaAPI {

struct IHdrNotify : public IUnknown {
    virtual int32_t ORVA_CALL Reserved3() = 0;   // slot 3
    virtual int32_t ORVA_CALL Reserved4() = 0;   // slot 4
    virtual int32_t ORVA_CALL Reserved5() = 0;   // slot 5
    virtual int32_t ORVA_CALL Reserved6() = 0;   // slot 6
    virtual int32_t ORVA_CALL Reserved7() = 0;   // slot 7
    virtual int32_t ORVA_CALL Reserved8() = 0;   // slot 8
    virtual int32_t ORVA_CALL Reserved9() = 0;   // slot 9
    virtual int32_t ORVA_CALL Reserved10() = 0;  // slot 10
    virtual int32_t ORVA_CALL Reserved11() = 0;  // slot 11
    virtual int32_t ORVA_CALL Reserved12() = 0;  // slot 12
    virtual int32_t ORVA_CALL Reserved13() = 0;  // slot 13
    virtual int32_t ORVA_CALL Reserved14() = 0;  // slot 14
    virtual int32_t ORVA_CALL Reserved15() = 0;  // slot 15
    virtual int32_t ORVA_CALL Reserved16() = 0;  // slot 16
    virtual int32_t ORVA_CALL Reserved17() = 0;  // slot 17
    virtual int32_t ORVA_CALL Reserved18() = 0;  // slot 18
    virtual int32_t ORVA_CALL Reserved19() = 0;  // slot 19
    virtual int32_t ORVA_CALL Reserved20() = 0;  // slot 20
    virtual int32_t ORVA_CALL Reserved21() = 0;  // slot 21
    virtual int32_t ORVA_CALL Reserved22() = 0;  // slot 22
    virtual int32_t ORVA_CALL Reserved23() = 0;  // slot 23
    virtual int32_t ORVA_CALL Reserved24() = 0;  // slot 24
    virtual int32_t ORVA_CALL Reserved25() = 0;  // slot 25
    virtual int32_t ORVA_CALL Reserved26() = 0;  // slot 26
    virtual int32_t ORVA_CALL Reserved27() = 0;  // slot 27
    // The HDR10 record of the frame being converted; the result is not examined.
    virtual int32_t ORVA_CALL OnHdr10MetaData(Hdr10MetaData metaData) = 0;  // slot 28
};

}  // namespace OrvaMediaAPI
