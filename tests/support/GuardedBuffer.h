// Memory whose last byte sits right before an inaccessible page, so that a
// read or write past the end faults at once (and a crashing test ends, see
// WINEDLLOVERRIDES in the test script) instead of passing by luck. Placed
// against its start instead, the byte before the first one is inaccessible:
// an access below the start faults the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvaTest {

class GuardedBuffer {
public:
    enum class Edge { End, Start };

    explicit GuardedBuffer(size_t size, Edge guarded = Edge::End);
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer();

    uint8_t* Data() const { return m_data; }
    // False when something wrote into the bytes just before Data() (always
    // true when the start is the guarded edge).
    bool FrontIntact() const;
    size_t Size() const { return m_size; }
    // From now on a write into the data faults too (for inputs that must
    // only be read).
    void MakeReadOnly();

private:
    void* m_base = nullptr;
    uint8_t* m_front = nullptr;  // first byte of the canary before the data
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace OrvaTest
