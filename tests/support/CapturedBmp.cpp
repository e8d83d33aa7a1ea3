/*
 * Turns a 32-bit BMP in memory into a Capture with its top row first, or an empty Capture when the
 * data does not fit.
 */
#include "tests/support/CapturedBmp.h"

#include <cstdlib>
#include <cstring>

namespace OrvaTest {

Capture Decode(OrvaPlayer::Common::IMemoryBuffer* buffer) {
    Capture capture;
    const uint8_t* data = buffer->GetData();
    const uint32_t size = buffer->GetSize();
    if (size < 54 || data[0] != 'B' || data[1] != 'M') return capture;
    uint32_t offset;
    int32_t width, height;
    uint16_t bits;
    std::memcpy(&offset, data + 10, 4);
    std::memcpy(&width, data + 18, 4);
    std::memcpy(&height, data + 22, 4);
    std::memcpy(&bits, data + 28, 2);
    const bool bottomUp = height > 0;
    height = std::abs(height);
    // Computed in 64 bits: 65536 x 65536 pixels would wrap to 0 in 32.
    if (bits != 32 || width <= 0 || offset + uint64_t(width) * height * 4 > size) return capture;
    capture.width = width;
    capture.height = height;
    capture.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // With height 180 stored bottom-up, y = 0 reads file row 179.
        int row = bottomUp ? height - 1 - y : y;
        std::memcpy(&capture.pixels[size_t(y) * width], data + offset + size_t(row) * width * 4, size_t(width) * 4);
    }
    return capture;
}

}  // namespace OrvaTest
