/*
 * Makes a byte buffer that is copied from the caller's data, or zero-filled when data is null; a
 * null return means one of the two allocations failed.
 */
#include "host/common/MemoryBuffer.h"

#include <cstring>
#include <new>

namespace OrvaPlayer::Common {

MemoryBuffer* MemoryBuffer::Create(const void* data, uint32_t size) {
    std::unique_ptr<uint8_t[]> bytes;
    if (size) {
        bytes.reset(new (std::nothrow) uint8_t[size]);
        if (!bytes) return nullptr;
        if (data) {
            std::memcpy(bytes.get(), data, size);
        } else {
            std::memset(bytes.get(), 0, size);
        }
    }
    return new (std::nothrow) MemoryBuffer(std::move(bytes), size);
}

}  // namespace OrvaPlayer::Common
