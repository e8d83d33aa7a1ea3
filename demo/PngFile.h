// Writing a picture as PNG without a compression library: 8-bit RGB rows in
// stored (uncompressed) deflate blocks, which every PNG reader takes.
#pragma once

#include <cstdint>
#include <string>

namespace OrvaDemo {

class PngFile {
public:
    // `bmp` is a whole BMP file (24 or 32 bits per pixel, either row order),
    // as the canvas chain's capture gives it.
    static bool WriteFromBmp(const std::string& path, const uint8_t* bmp, size_t size, std::string* error);
};

}  // namespace OrvaDemo
