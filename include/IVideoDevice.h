// The one Direct3D 11 device every other object of the module draws with.
#pragma once

#include <d3d11.h>

#include "ICardType.h"
#include "OrvaBase.h"
#include "OrvaServiceIds.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, IVideoDevice, "EE65F774-6A45-4930-854D-70D8222D2C63")

namespace OrvaMediaAPI {

// GetDeviceType: the Direct3D 11 kind; the presenter, compositor and effects
// refuse any other.
inline constexpr uint32_t VIDEO_DEVICE_TYPE_D3D11 = 4;

// GetDecodingCaps bits: profiles the GPU decodes in hardware.
inline constexpr uint32_t DECODING_CAPS_H264 = 0x01;
inline constexpr uint32_t DECODING_CAPS_HEVC_MAIN = 0x02;
inline constexpr uint32_t DECODING_CAPS_HEVC_MAIN10 = 0x04;
inline constexpr uint32_t DECODING_CAPS_VP9 = 0x08;        // profile 0
inline constexpr uint32_t DECODING_CAPS_VP9_10BIT = 0x10;  // profile 2

// GetHdrCaps bits. Bit 1 is not used.
inline constexpr uint32_t HDR_CAPS_SUPPORTED_AND_ENABLED = 0x01;  // the window's output is in HDR10 mode
inline constexpr uint32_t HDR_CAPS_PROCESSOR = 0x04;  // Intel video processor with HDR10 metadata
inline constexpr uint32_t HDR_CAPS_SHADER = 0x08;     // always set: the shader path exists

struct IVideoDevice : public IUnknown {
    virtual uint32_t ORVA_CALL GetDeviceType() = 0;    // slot 3
    virtual uint32_t ORVA_CALL GetDecodingCaps() = 0;  // slot 4
    // VIDEO_DEVICE_SERVICE with IID_ID3D11Device or IID_ICardType;
    // SECONDARY_DEVICE_SERVICE with IID_ID3D11Device. Anything else: ERR_NO_DEVICE.
    virtual int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) = 0;  // slot 5
    // Drops and recreates the Direct3D device; dependants must have been told
    // OnDeviceLost before and are told OnDeviceReset after.
    virtual int32_t ORVA_CALL ResetDevice() = 0;  // slot 6
    // Frees the string *description holds (SysFreeString) and stores a new
    // SysAllocString copy of the adapter's name; the caller frees it.
    virtual int32_t ORVA_CALL GetAdapterDescription(BSTR* description) = 0;  // slot 7
    virtual uint32_t ORVA_CALL GetHdrCaps() = 0;                              // slot 8
    virtual int32_t ORVA_CALL SetWindow(uint64_t window) = 0;                // slot 9
};

}  // namespace OrvaMediaAPI
