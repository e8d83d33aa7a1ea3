// An IVideoDevice that is not the module's own, for the precondition that a
// component is given this module's video device. Lives on the stack; the
// counts are not used.
#pragma once

#include "IVideoDevice.h"
#include "OrvaResultCodes.h"

namespace OrvaTest {

struct ForeignVideoDevice final : OrvaMediaAPI::IVideoDevice {
    HRESULT ORVA_CALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG ORVA_CALL AddRef() override { return 2; }
    ULONG ORVA_CALL Release() override { return 1; }
    uint32_t ORVA_CALL GetDeviceType() override { return OrvaMediaAPI::VIDEO_DEVICE_TYPE_D3D11; }
    uint32_t ORVA_CALL GetDecodingCaps() override { return 0; }
    int32_t ORVA_CALL GetService(REFGUID, REFIID, void**) override { return OrvaMediaAPI::ERR_NO_DEVICE; }
    int32_t ORVA_CALL ResetDevice() override { return 0; }
    int32_t ORVA_CALL GetAdapterDescription(BSTR*) override { return 0; }
    uint32_t ORVA_CALL GetHdrCaps() override { return 0; }
    int32_t ORVA_CALL SetWindow(uint64_t) override { return 0; }
};

}  // namespace OrvaTest
