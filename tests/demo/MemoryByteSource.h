// A ByteSource over bytes in memory, optionally failing after some of them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "demo/ByteSource.h"

namespace OrvaDemo {

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string bytes) : m_bytes(std::move(bytes)) {}

    size_t Read(void* buffer, size_t size) override {
        const size_t count = std::min(size, m_bytes.size() - m_offset);
        std::memcpy(buffer, m_bytes.data() + m_offset, count);
        m_offset += count;
        return count;
    }
    bool Failed() const override { return false; }

private:
    std::string m_bytes;
    size_t m_offset = 0;
};

}  // namespace OrvaDemo
