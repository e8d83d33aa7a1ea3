#include "common/MemoryBuffer.h"

#include <cstring>
#include <mutex>
#include <new>

namespace OrvaPlayer::Common {

namespace {
// The storage of the last large buffer released is handed to the next one
// that fits it. New large blocks are fresh pages, and faulting them in costs
// several times the copy into them; a capture makes buffers of one size again
// and again. Only a block at most twice the size asked for is taken, so a
// small buffer never holds a large block.
constexpr uint32_t kSpareMinimum = uint32_t(1) << 20;
std::mutex g_spareLock;
std::unique_ptr<uint8_t[]> g_spare;
uint32_t g_spareCapacity = 0;

std::unique_ptr<uint8_t[]> TakeSpare(uint32_t size, uint32_t& capacity) {
    std::unique_ptr<uint8_t[]> storage;
    if (size < kSpareMinimum) return storage;
    std::lock_guard<std::mutex> lock(g_spareLock);
    if (g_spare && g_spareCapacity >= size && g_spareCapacity / 2 <= size) {
        storage = std::move(g_spare);
        capacity = g_spareCapacity;
        g_spareCapacity = 0;
    }
    return storage;
}
}  // namespace

MemoryBuffer* MemoryBuffer::Create(const void* data, uint32_t size) {
    uint32_t capacity = size;
    std::unique_ptr<uint8_t[]> bytes = TakeSpare(size, capacity);
    if (!bytes && size) {
        bytes.reset(new (std::nothrow) uint8_t[size]);
        if (!bytes) return nullptr;
    }
    // Copied straight in: zero-filling first would write every byte twice.
    if (size) {
        if (data) {
            std::memcpy(bytes.get(), data, size);
        } else {
            std::memset(bytes.get(), 0, size);
        }
    }
    return new (std::nothrow) MemoryBuffer(std::move(bytes), size, capacity);
}

MemoryBuffer::~MemoryBuffer() {
    if (m_capacity < kSpareMinimum) return;
    std::unique_ptr<uint8_t[]> older;  // freed after the lock
    std::lock_guard<std::mutex> lock(g_spareLock);
    older = std::move(g_spare);
    g_spare = std::move(m_bytes);
    g_spareCapacity = m_capacity;
}

}  // namespace OrvaPlayer::Common
