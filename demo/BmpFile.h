// Writing a picture or a finished BMP image to a file, with a reason when it
// cannot be written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaDemo {

class BmpFile {
public:
    // B8G8R8A8 pixels, top row first, as a 24-bit BMP.
    static bool WritePixels(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height,
                            std::string* error);
    static bool WriteBytes(const std::string& path, const uint8_t* data, size_t size, std::string* error);
};

}  // namespace OrvaDemo
