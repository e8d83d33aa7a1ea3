// A few values of a small record (rectangles, sizes) handed to the module in
// guarded memory that ends at an inaccessible page or starts right after
// one, so that reading or writing one record too many faults. Inputs are
// made read-only as well; outputs stay writable.
#pragma once

#include <cstring>

#include "tests/badinput/CaseRun.h"
#include "tests/support/GuardedBuffer.h"

namespace BadInput {

template <class T>
class GuardedArray {
public:
    enum Use { Input, Output };

    GuardedArray(const T* values, size_t count, Use use, Random& random)
        : m_memory(sizeof(T) * count,
                   random.Percent(50) ? OrvaTest::GuardedBuffer::Edge::End : OrvaTest::GuardedBuffer::Edge::Start) {
        if (count) std::memcpy(m_memory.Data(), values, sizeof(T) * count);
        if (use == Input) m_memory.MakeReadOnly();
    }

    T* Data() const { return reinterpret_cast<T*>(m_memory.Data()); }
    const T& operator[](size_t i) const { return Data()[i]; }

private:
    OrvaTest::GuardedBuffer m_memory;
};

}  // namespace BadInput
