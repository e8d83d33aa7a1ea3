#pragma once

#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaPlayer::Common, IMemoryBuffer, "8E3D51A4-72C6-4B0F-9D15-6AE207C93F58")
ORVA_INTERFACE_ID(OrvaPlayer::Common, IMemoryBufferFactory, "1F6B9C83-0D4E-4A27-B539-C84E712A6D90")

namespace OrvaPlayer::Common {

// A block of host memory.
struct IMemoryBuffer : public IUnknown {
    virtual uint8_t* ORVA_CALL GetData() = 0;   // slot 3
    virtual uint32_t ORVA_CALL GetSize() = 0;   // slot 4
};

struct IMemoryBufferFactory : public IUnknown {
    // A zero-filled buffer of `size` bytes.
    virtual int32_t ORVA_CALL CreateBuffer(uint32_t size, IMemoryBuffer** buffer) = 0;  // slot 3
    // A buffer holding a copy of another buffer's bytes.
    virtual int32_t ORVA_CALL CreateBufferCopy(IMemoryBuffer* source, IMemoryBuffer** buffer) = 0;  // slot 4
    // A buffer holding a copy of `size` bytes at `data`.
    virtual int32_t ORVA_CALL CreateBufferWithData(const void* data, uint32_t size,
                                                   IMemoryBuffer** buffer) = 0;  // slot 5
};

}  // namespace OrvaPlayer::Common
