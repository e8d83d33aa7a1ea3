// A captured 32-bit BMP (GetCurrentImage's answer) decoded into rows from
// the top.
#pragma once

#include <cstdint>
#include <vector>

#include "IMemoryBuffer.h"

namespace OrvaTest {

struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Empty when the buffer holds no 32-bit BMP.
Capture Decode(OrvaPlayer::Common::IMemoryBuffer* buffer);

}  // namespace OrvaTest
