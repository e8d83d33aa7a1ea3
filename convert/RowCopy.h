// Row copies from a frame's plane into mapped texture memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace OrvaMediaAPI::Impl {

// |value| as a size: pitches and heights of a frame record may be negative.
inline size_t Magnitude(int32_t value) { return static_cast<size_t>(std::abs(static_cast<int64_t>(value))); }

// Copies `rows` rows of `rowBytes` bytes; row r of the source is at
// source + r * sourcePitch (the pitch may be negative). When both pitches
// agree it is one block that ends at the last row's last byte, so nothing
// past the source's last row is read.
inline void CopyRows(uint8_t* target, size_t targetPitch, const uint8_t* source, ptrdiff_t sourcePitch, size_t rows,
                     size_t rowBytes) {
    if (rows == 0 || rowBytes == 0) return;
    if (sourcePitch == static_cast<ptrdiff_t>(targetPitch)) {
        std::memcpy(target, source, (rows - 1) * targetPitch + rowBytes);
        return;
    }
    for (size_t r = 0; r < rows; ++r)
        std::memcpy(target + r * targetPitch, source + static_cast<ptrdiff_t>(r) * sourcePitch, rowBytes);
}

}  // namespace OrvaMediaAPI::Impl
