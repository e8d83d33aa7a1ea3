#pragma once

#include <atomic>
#include <vector>

#include "IMemoryBuffer.h"

namespace OrvaPlayer::Common {

// Owns a copy of the bytes it was made with.
class MemoryBuffer final : public IMemoryBuffer {
public:
    MemoryBuffer(const void* data, uint32_t size);

    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override;
    ULONG ORVA_CALL AddRef() override;
    ULONG ORVA_CALL Release() override;
    uint8_t* ORVA_CALL GetData() override { return m_bytes.data(); }
    uint32_t ORVA_CALL GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }

private:
    ~MemoryBuffer() = default;

    std::atomic<ULONG> m_refCount{1};
    std::vector<uint8_t> m_bytes;
};

}  // namespace OrvaPlayer::Common
