#include "host/common/MemoryBuffer.h"

#include <mutex>

namespace OrvaPlayer::Common {

namespace {
// The storage of the last large buffer released is handed to the next one
// that fits it. New large blocks are fresh pages, and faulting them in costs
// several times the copy into them; a capture makes buffers of one size again
// and again. Only a block at most twice the size asked for is taken, so a
// small buffer never holds a large block.
constexpr size_t kSpareMinimum = size_t(1) << 20;
std::mutex g_spareLock;
std::vector<uint8_t> g_spare;

std::vector<uint8_t> TakeSpare(uint32_t size) {
    std::vector<uint8_t> storage;
    if (size < kSpareMinimum) return storage;
    std::lock_guard<std::mutex> lock(g_spareLock);
    if (g_spare.capacity() >= size && g_spare.capacity() / 2 <= size) storage.swap(g_spare);
    return storage;
}
}  // namespace

MemoryBuffer::MemoryBuffer(const void* data, uint32_t size) : m_bytes(TakeSpare(size)) {
    // Copied straight in: zero-filling first would write every byte twice.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes)
        m_bytes.assign(bytes, bytes + size);
    else
        m_bytes.assign(size, 0);
}

MemoryBuffer::~MemoryBuffer() {
    if (m_bytes.capacity() < kSpareMinimum) return;
    std::lock_guard<std::mutex> lock(g_spareLock);
    g_spare.swap(m_bytes);
}

}  // namespace OrvaPlayer::Common
