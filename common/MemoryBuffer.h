#pragma once

#include "common/HostUnknown.h"

#include <memory>

#include "IMemoryBuffer.h"

namespace OrvaPlayer::Common {

// Owns a copy of the bytes it was made with.
class MemoryBuffer final : public HostUnknown<IMemoryBuffer, IID_IMemoryBuffer> {
public:
    // Null data gives zero-filled bytes. Null when memory runs out: nothing
    // here throws into a caller.
    static MemoryBuffer* Create(const void* data, uint32_t size);

    uint8_t* ORVA_CALL GetData() override { return m_bytes.get(); }
    uint32_t ORVA_CALL GetSize() override { return m_size; }

private:
    MemoryBuffer(std::unique_ptr<uint8_t[]> bytes, uint32_t size, uint32_t capacity)
        : m_bytes(std::move(bytes)), m_size(size), m_capacity(capacity) {}
    ~MemoryBuffer() override;

    std::unique_ptr<uint8_t[]> m_bytes;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;  // bytes m_bytes holds; more than m_size for a reused block
};

}  // namespace OrvaPlayer::Common
