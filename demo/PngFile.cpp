/*
 * Converts an uncompressed 24- or 32-bit BMP held in memory into a PNG file. The pixels are
 * reordered into top-down RGB rows, wrapped in a zlib stream that stores them without compression,
 * and framed as checksummed chunks. The whole file is built in memory before BmpFile writes it, so
 * a rejected input leaves the disk untouched.
 */
#include "demo/PngFile.h"

#include <vector>

#include "demo/BmpFile.h"

namespace OrvaDemo {

namespace {

// Assembles the value byte by byte in BMP's little-endian order, so `p` needs no alignment.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// PNG and zlib store numbers with the high byte first: 0x12345678 is appended as 12 34 56 78.
void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The table holds the effect of each byte value on the remainder, so the main loop takes one
// lookup per byte instead of eight shifts.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static uint32_t table[256];
    static const bool made = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)made;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// `type` must have four characters. The length counts the data alone, while the checksum covers
// type and data, hence `start` is taken after the length is written.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool PngFile::WriteFromBmp(const std::string& path, const uint8_t* bmp, size_t size, std::string* error) {
    if (size < 54 || bmp[0] != 'B' || bmp[1] != 'M') {
        *error = "the capture is not a BMP image";
        return false;
    }
    const uint32_t offset = Read32(bmp + 10);
    const int32_t width = static_cast<int32_t>(Read32(bmp + 18));
    const int32_t rawHeight = static_cast<int32_t>(Read32(bmp + 22));
    const int bits = bmp[28] | bmp[29] << 8;
    // A negative height marks a BMP whose rows run top-down; a positive one is stored bottom row
    // first.
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    const size_t pixelBytes = static_cast<size_t>(bits / 8);
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, rounded
    // up to 16.
    const size_t rowBytes = (static_cast<size_t>(width) * pixelBytes + 3) & ~static_cast<size_t>(3);
    if ((bits != 24 && bits != 32) || width <= 0 || height <= 0 || offset + rowBytes * height > size) {
        *error = "the capture's BMP layout is not one this writer knows";
        return false;
    }

    // Filter byte 0 (none) before each row, then R, G, B.
    std::vector<uint8_t> raw;
    raw.reserve((static_cast<size_t>(width) * 3 + 1) * height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bmp + offset + rowBytes * static_cast<size_t>(rawHeight < 0 ? y : height - 1 - y);
        raw.push_back(0);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = row + pixelBytes * x;
            // BMP stores blue first, so the bytes are taken in reverse; a fourth byte, if present,
            // is dropped.
            raw.push_back(pixel[2]);
            raw.push_back(pixel[1]);
            raw.push_back(pixel[0]);
        }
    }

    // zlib stream of stored blocks (at most 65535 bytes each) and Adler-32.
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        // With 70000 raw bytes the first block holds 65535 and is not final, the second holds 4465
        // and is. Each header gives the length and then its complement, low byte first: 4465
        // becomes 71 11 8E EE.
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + length >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(length));
        z.push_back(static_cast<uint8_t>(length >> 8));
        z.push_back(static_cast<uint8_t>(~length));
        z.push_back(static_cast<uint8_t>(~length >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + length));
        if (last) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Both sums stay below 65521, so each fits in 16 bits when they are joined. The checksum
        // covers the raw bytes, filter bytes included, not the block headers.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, b << 16 | a);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(width));
    PutBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    return BmpFile::WriteBytes(path, out.data(), out.size(), error);
}

}  // namespace OrvaDemo
