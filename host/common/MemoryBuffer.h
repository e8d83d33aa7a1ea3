#pragma once

#include "host/common/HostUnknown.h"

#include <vector>

#include "IMemoryBuffer.h"

namespace OrvaPlayer::Common {

// Owns a copy of the bytes it was made with.
class MemoryBuffer final : public HostUnknown<IMemoryBuffer, IID_IMemoryBuffer> {
public:
    MemoryBuffer(const void* data, uint32_t size);

    uint8_t* ORVA_CALL GetData() override { return m_bytes.data(); }
    uint32_t ORVA_CALL GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }

private:
    ~MemoryBuffer() override;

    std::vector<uint8_t> m_bytes;
};

}  // namespace OrvaPlayer::Common
