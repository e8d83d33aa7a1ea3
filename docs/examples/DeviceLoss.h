// Bringing every object through a lost device. Call it on the thread that
// presents, with no other thread inside the module (stop the decoding
// thread's conversions first) and without holding ID3D10Multithread.
#pragma once

#include <cstddef>

#include "OrvaMediaAPI.h"

namespace Host {

// `dependants`: every object the host holds that implements
// IVideoDeviceEventCallback (canvas chain, video frame processer, image
// factory, image compositor, the presenter's IPresentLayer, effects the
// presenter does not hold). Returns ResetDevice's result: when it is
// negative the objects stay lost and the host tries again later, without
// calling OnDeviceReset in between.
inline int32_t RecoverFromDeviceLoss(OrvaMediaAPI::IVideoDevice* device,
                                     OrvaMediaAPI::IVideoDeviceEventCallback* const* dependants, size_t count) {
    for (size_t i = 0; i < count; ++i) dependants[i]->OnDeviceLost();
    const int32_t reset = device->ResetDevice();
    if (reset < 0) return reset;
    for (size_t i = 0; i < count; ++i) dependants[i]->OnDeviceReset();
    return reset;
}

// A host that found the objects still lost (ResetDevice failed before) asks
// again with this: the objects were told OnDeviceLost already.
inline int32_t RetryDeviceReset(OrvaMediaAPI::IVideoDevice* device,
                                OrvaMediaAPI::IVideoDeviceEventCallback* const* dependants, size_t count) {
    const int32_t reset = device->ResetDevice();
    if (reset < 0) return reset;
    for (size_t i = 0; i < count; ++i) dependants[i]->OnDeviceReset();
    return reset;
}

}  // namespace Host
