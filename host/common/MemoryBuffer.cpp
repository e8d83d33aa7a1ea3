#include "host/common/MemoryBuffer.h"

#include <cstring>

namespace OrvaPlayer::Common {

MemoryBuffer::MemoryBuffer(const void* data, uint32_t size) : m_bytes(size) {
    if (data && size) std::memcpy(m_bytes.data(), data, size);
}

HRESULT MemoryBuffer::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMemoryBuffer)) {
        *object = static_cast<IMemoryBuffer*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryBuffer::AddRef() { return m_refCount.fetch_add(1) + 1; }

ULONG MemoryBuffer::Release() {
    ULONG count = m_refCount.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
}

}  // namespace OrvaPlayer::Common
