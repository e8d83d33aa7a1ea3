#pragma once

#include "OrvaBase.h"

namespace OrvaPlayer::Common {

ORVA_DEFINE_GUID(IID_IMemoryBuffer, 0x8E3D51A4, 0x72C6, 0x4B0F, 0x9D, 0x15, 0x6A, 0xE2, 0x07, 0xC9, 0x3F, 0x58);
ORVA_DEFINE_GUID(IID_IMemoryBufferFactory, 0x1F6B9C83, 0x0D4E, 0x4A27, 0xB5, 0x39, 0xC8, 0x4E, 0x71, 0x2A, 0x6D, 0x90);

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
