/*
 * Implements a reference-counted COM-style factory for memory buffers. CreateBuffer and
 * CreateBufferCopy both pass through CreateBufferWithData, which checks and clears the result
 * pointer before it allocates, so a failed allocation leaves the caller with null.
 */
#include "host/common/MemoryBufferFactory.h"

#include <new>

#include "host/common/MemoryBuffer.h"

namespace OrvaPlayer::Common {

HRESULT MemoryBufferFactory::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMemoryBufferFactory)) {
        *object = static_cast<IMemoryBufferFactory*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryBufferFactory::AddRef() { return m_refCount.fetch_add(1) + 1; }

ULONG MemoryBufferFactory::Release() {
    // fetch_sub returns the value before the subtraction, hence the extra - 1. The count is kept
    // in a local because the members are gone once the object deletes itself.
    ULONG count = m_refCount.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
}

int32_t MemoryBufferFactory::CreateBuffer(uint32_t size, IMemoryBuffer** buffer) {
    return CreateBufferWithData(nullptr, size, buffer);
}

int32_t MemoryBufferFactory::CreateBufferCopy(IMemoryBuffer* source, IMemoryBuffer** buffer) {
    if (!source) return E_POINTER;
    return CreateBufferWithData(source->GetData(), source->GetSize(), buffer);
}

int32_t MemoryBufferFactory::CreateBufferWithData(const void* data, uint32_t size, IMemoryBuffer** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    // Null data with a size gives a zero-filled buffer (CreateBuffer).
    MemoryBuffer* created = new (std::nothrow) MemoryBuffer(data, size);
    if (!created) return E_OUTOFMEMORY;
    *buffer = created;
    return 0;
}

}  // namespace OrvaPlayer::Common
