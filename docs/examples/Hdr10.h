// Turning HDR10 output on for a stream that carries mastering metadata.
#pragma once

#include "OrvaMediaAPI.h"

namespace Host {

// Returns true when the request was recorded; the next BeginPresent switches
// the swap chain to R10G10B10A2 with the HDR10 colour space and metadata.
inline bool RequestHdr10Output(OrvaMediaAPI::IVideoDevice* device, OrvaMediaAPI::ICanvasChain* chain,
                               const OrvaMediaAPI::Hdr10MetaData& stream) {
    // Only worth it when the window's display is in HDR10 mode.
    if ((device->GetHdrCaps() & OrvaMediaAPI::HDR_CAPS_SUPPORTED_AND_ENABLED) == 0) return false;
    if (stream.valid) chain->SetHdr10Metadata(&stream);  // before enabling: it is sent with the switch
    return chain->EnableHdr10Output(true) >= 0;
}

// The mastering record of a typical HDR10 stream (BT.2020 primaries, D65,
// 1000 cd/m2 peak, 0.005 cd/m2 black), in DXGI_HDR_METADATA_HDR10 units.
inline OrvaMediaAPI::Hdr10MetaData ExampleHdr10Record() {
    OrvaMediaAPI::Hdr10MetaData record = {};
    record.valid = 1;
    record.redX = 35400, record.redY = 14600;  // 0.708, 0.292 (x 50000)
    record.greenX = 8500, record.greenY = 39850;  // 0.170, 0.797
    record.blueX = 6550, record.blueY = 2300;  // 0.131, 0.046
    record.whitePointX = 15635, record.whitePointY = 16450;
    record.maxMasteringLuminance = 1000;  // whole cd/m2, as DXGI takes it
    record.minMasteringLuminance = 50;    // 0.0001 cd/m2 units: 0.005 cd/m2
    record.maxCLL = 1000;
    record.maxFALL = 400;
    return record;
}

}  // namespace Host
