#include "host/common/MemoryBuffer.h"

namespace OrvaPlayer::Common {

namespace {
// The bytes are copied straight into new storage: zero-filling it first
// would write a large buffer (a captured picture) twice.
std::vector<uint8_t> BytesOf(const void* data, uint32_t size) {
    if (!data) return std::vector<uint8_t>(size);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}
}  // namespace

MemoryBuffer::MemoryBuffer(const void* data, uint32_t size) : m_bytes(BytesOf(data, size)) {}

}  // namespace OrvaPlayer::Common
