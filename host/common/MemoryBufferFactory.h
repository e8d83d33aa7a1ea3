/*
 * Declares a reference-counted factory for memory buffers, made by size or from existing data.
 */
#pragma once

#include <atomic>

#include "IMemoryBuffer.h"

namespace OrvaPlayer::Common {

class MemoryBufferFactory final : public IMemoryBufferFactory {
public:
    MemoryBufferFactory() = default;

    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override;
    ULONG ORVA_CALL AddRef() override;
    ULONG ORVA_CALL Release() override;
    int32_t ORVA_CALL CreateBuffer(uint32_t size, IMemoryBuffer** buffer) override;
    int32_t ORVA_CALL CreateBufferCopy(IMemoryBuffer* source, IMemoryBuffer** buffer) override;
    int32_t ORVA_CALL CreateBufferWithData(const void* data, uint32_t size, IMemoryBuffer** buffer) override;

private:
    // Private, so outside code can neither delete a factory nor keep one on the stack.
    ~MemoryBufferFactory() = default;

    // The creator owns this first reference without calling AddRef.
    std::atomic<ULONG> m_refCount{1};
};

}  // namespace OrvaPlayer::Common
