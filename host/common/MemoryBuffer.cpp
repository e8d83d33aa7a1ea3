#include "host/common/MemoryBuffer.h"

#include <cstring>

namespace OrvaPlayer::Common {

MemoryBuffer::MemoryBuffer(const void* data, uint32_t size) : m_bytes(size) {
    if (data && size) std::memcpy(m_bytes.data(), data, size);
}

}  // namespace OrvaPlayer::Common
