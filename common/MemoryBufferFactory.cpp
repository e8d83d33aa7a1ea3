/*
 * Makes memory buffers for callers that receive them through an out pointer. The other two methods
 * end in CreateBufferWithData, one with null data, the other with the source's bytes and size.
 */
#include "common/MemoryBufferFactory.h"

#include "common/MemoryBuffer.h"

namespace OrvaPlayer::Common {

int32_t MemoryBufferFactory::CreateBuffer(uint32_t size, IMemoryBuffer** buffer) {
    return CreateBufferWithData(nullptr, size, buffer);
}

// A null source returns before *buffer is written.
int32_t MemoryBufferFactory::CreateBufferCopy(IMemoryBuffer* source, IMemoryBuffer** buffer) {
    if (!source) return E_POINTER;
    return CreateBufferWithData(source->GetData(), source->GetSize(), buffer);
}

int32_t MemoryBufferFactory::CreateBufferWithData(const void* data, uint32_t size, IMemoryBuffer** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    // Null data with a size gives a zero-filled buffer (CreateBuffer).
    MemoryBuffer* created = MemoryBuffer::Create(data, size);
    // On this path *buffer is already null.
    if (!created) return E_OUTOFMEMORY;
    *buffer = created;
    return 0;
}

}  // namespace OrvaPlayer::Common
