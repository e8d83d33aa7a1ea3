// Service identifiers for the GetService operations of the video device, the
// presenter, the presentation context and the host services.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI {

// The video device's own service: ID3D11Device, ICardType; also the service
// under which the presenter asks its host for IInvalidateSink, IHostServices,
// IVideoDevice and IHdrNotify.
ORVA_DEFINE_GUID(VIDEO_DEVICE_SERVICE, 0x1B8D016E, 0xCB84, 0x486B, 0x9C, 0xC7, 0x30, 0x57, 0x15, 0x17, 0x85, 0xC4);
// Answers ID3D11Device only; the same device as VIDEO_DEVICE_SERVICE.
ORVA_DEFINE_GUID(SECONDARY_DEVICE_SERVICE, 0x263EE665, 0x2D1C, 0x449F, 0xA5, 0xFF, 0x84, 0xFE, 0x5A, 0xBF, 0x15, 0x5F);

}  // namespace OrvaMediaAPI
