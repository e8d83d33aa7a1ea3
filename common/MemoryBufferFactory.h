/*
 * Declares a factory that keeps no state between calls beyond its reference count, so one instance
 * can serve many callers.
 */
#pragma once

#include "common/HostUnknown.h"


#include "IMemoryBuffer.h"

namespace OrvaPlayer::Common {

class MemoryBufferFactory final : public HostUnknown<IMemoryBufferFactory, IID_IMemoryBufferFactory> {
public:
    MemoryBufferFactory() = default;

    int32_t ORVA_CALL CreateBuffer(uint32_t size, IMemoryBuffer** buffer) override;
    int32_t ORVA_CALL CreateBufferCopy(IMemoryBuffer* source, IMemoryBuffer** buffer) override;
    int32_t ORVA_CALL CreateBufferWithData(const void* data, uint32_t size, IMemoryBuffer** buffer) override;

private:
    // Private: the last Release deletes the factory, not its holder.
    ~MemoryBufferFactory() override = default;

};

}  // namespace OrvaPlayer::Common
