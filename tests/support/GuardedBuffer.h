// Memory whose last byte sits right before an inaccessible page, so that a
// read or write past the end faults at once (and a crashing test ends, see
// WINEDLLOVERRIDES in the test script) instead of passing by luck.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvaTest {

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size);
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer();

    uint8_t* Data() const { return m_data; }
    // False when something wrote into the bytes just before Data().
    bool FrontIntact() const;
    size_t Size() const { return m_size; }

private:
    void* m_base = nullptr;
    uint8_t* m_front = nullptr;  // first byte of the canary before the data
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace OrvaTest
