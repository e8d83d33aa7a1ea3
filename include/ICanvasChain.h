// The swap chain on the video window: hands out one canvas per presentation,
// presents it, switches between SDR and HDR10 and captures a canvas as BMP.
#pragma once

#include "Hdr10MetaData.h"
#include "ICanvas.h"
#include "IMemoryBuffer.h"
#include "IVideoDeviceEventCallback.h"

ORVA_INTERFACE_ID(OrvaMediaAPI, ICanvasChain, "AAB30D64-6945-43CF-B3FD-CACEFE14D37D")

namespace OrvaMediaAPI {

struct ICanvasChain : public IVideoDeviceEventCallback {
    // slot 3 OnDeviceLost, slot 4 OnDeviceReset (IVideoDeviceEventCallback)
    // QR_NO_AREA (1) and no canvas when the window's client area is empty.
    virtual int32_t ORVA_CALL BeginPresent(ICanvas** canvas) = 0;  // slot 5
    // Takes the canvas BeginPresent gave; the caller still releases it.
    // A lost or removed device comes back as ERR_DEVICE_LOST / ERR_DEVICE_REMOVED.
    virtual int32_t ORVA_CALL EndPresent(ICanvas* canvas) = 0;  // slot 6
    // Off-screen canvas in the swap chain's current format.
    virtual int32_t ORVA_CALL CreateCanvas(uint32_t width, uint32_t height, uint32_t tag,
                                           ICanvas** canvas) = 0;  // slot 7
    // The canvas's picture as a complete BMP file, tone-mapped to SDR first
    // when the canvas is HDR10.
    virtual int32_t ORVA_CALL GetCurrentImage(ICanvas* canvas,
                                              OrvaPlayer::Common::IMemoryBuffer** image) = 0;  // slot 8
    // Both only record the request; the next BeginPresent applies it. Once
    // the platform has refused HDR10 on the window's output, the output stays
    // SDR and EnableHdr10Output(true) asked again answers ERR_FAILED; a new
    // request (after false) or another output tries again.
    virtual int32_t ORVA_CALL EnableHdr10Output(bool enable) = 0;                 // slot 9
    virtual int32_t ORVA_CALL SetHdr10Metadata(const Hdr10MetaData* metaData) = 0;  // slot 10
};

}  // namespace OrvaMediaAPI
