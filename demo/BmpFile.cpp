/*
 * Serialises 32-bit pixels into a 24-bit BMP in memory, then passes the finished bytes to the same
 * writer that callers can use directly. A failed write or close is reported through the error
 * string, and the partial file is then deleted.
 */
#include "demo/BmpFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demo/WideText.h"

namespace OrvaDemo {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, so the result is little-endian as BMP needs: 0x11223344 becomes 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

bool BmpFile::WriteBytes(const std::string& path, const uint8_t* data, size_t size, std::string* error) {
    FILE* file = WideText::Open(path, L"wb");
    if (!file) {
        *error = "cannot create " + path + ": " + (errno == ENOENT ? "its folder does not exist" : strerror(errno));
        return false;
    }
    const size_t written = fwrite(data, 1, size, file);
    // Saved before fclose, which may overwrite errno.
    const int writeError = ferror(file) ? errno : 0;
    // Buffered bytes may be written out only here, so a full disk can show up as a failed close
    // after a complete fwrite.
    const bool closed = fclose(file) == 0;
    if (written != size || !closed) {
        *error = "writing " + path + " failed: " + strerror(writeError ? writeError : errno);
        _wremove(WideText::FromUtf8(path).c_str());
        return false;
    }
    return true;
}

bool BmpFile::WritePixels(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height,
                          std::string* error) {
    // BMP rows are padded to a multiple of four bytes: width 5 gives 15 bytes of pixels, rounded
    // up to 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + imageBytes);
    Put32(out, 0);
    // Offset of the pixels: a 14-byte file header plus the 40-byte info header that follows.
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));  // positive: bottom row first
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Blue, green, red from the low byte up; the top byte is dropped.
            out.push_back(static_cast<uint8_t>(row[x]));
            out.push_back(static_cast<uint8_t>(row[x] >> 8));
            out.push_back(static_cast<uint8_t>(row[x] >> 16));
        }
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return WriteBytes(path, out.data(), out.size(), error);
}

}  // namespace OrvaDemo
