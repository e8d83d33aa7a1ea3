// The bitmap encoder: header fields, bottom-up rows, channel order per
// format, and the round trip through a real texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "output/BmpEncoder.h"
#include "tests/support/D3DTestDevice.h"

using namespace OrvaMediaAPI::Impl;

namespace {

// The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 does not
// fit an int.
uint32_t U32(const uint8_t* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t(at[3]) << 24); }
uint16_t U16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

// width x height pixels, each byte distinct: (x, y, channel) -> value.
std::vector<uint8_t> Pattern(uint32_t width, uint32_t height, uint32_t pitch) {
    // Bytes beyond the pixels keep 0xEE, larger than any pattern value at the sizes used here, so
    // padding that leaks into the output is recognised.
    std::vector<uint8_t> rows(size_t(pitch) * height, 0xEE);
    // Pixel (2, 1), for example, gets 16 + 8 + channel + 1: the bytes 25, 26, 27, 28.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 4; ++c) rows[y * pitch + x * 4 + c] = uint8_t(16 * y + 4 * x + c + 1);
    return rows;
}

// A failed ASSERT here leaves only this function; the calling test goes on.
void ExpectHeader(const BmpEncoder& encoder, uint32_t width, uint32_t height) {
    ASSERT_NE(encoder.Data(), nullptr);
    const uint8_t* file = encoder.Data();
    const uint32_t pixelBytes = width * height * 4;
    // A 14-byte file header and a 40-byte info header make 54. At four bytes a pixel rows need no
    // padding, so 7 x 2 gives 56 pixel bytes and a file of 110.
    ASSERT_EQ(encoder.Size(), 54u + pixelBytes);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file + 2), 54u + pixelBytes);  // file size
    EXPECT_EQ(U32(file + 6), 0u);                // reserved
    EXPECT_EQ(U32(file + 10), 54u);              // pixel offset
    EXPECT_EQ(U32(file + 14), 40u);              // BITMAPINFOHEADER
    EXPECT_EQ(int32_t(U32(file + 18)), int32_t(width));
    EXPECT_EQ(int32_t(U32(file + 22)), int32_t(height));  // positive: bottom-up
    EXPECT_EQ(U16(file + 26), 1);
    EXPECT_EQ(U16(file + 28), 32);
    EXPECT_EQ(U32(file + 30), 0u);  // BI_RGB
    EXPECT_EQ(U32(file + 34), pixelBytes);
}

// The three indices say where in a source pixel the file's blue, green and red come from: 2, 1, 0
// swaps red and blue for RGBA sources, 0, 1, 2 copies BGRA as it is.
struct FormatCase {
    DXGI_FORMAT format;
    int blue, green, red;  // source byte of each file byte
    bool forceOpaque;
};

TEST(BmpEncoder, WritesBottomUpBgraRowsForEachEightBitFormat) {
    const FormatCase cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 2, 1, 0, false},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 2, 1, 0, false},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 0, 1, 2, false},
        {DXGI_FORMAT_B8G8R8X8_UNORM, 0, 1, 2, true},
    };
    // Padded rows, and wide enough for whole groups of four pixels and a tail.
    const uint32_t width = 7, height = 2, pitch = 36;
    // A row holds 28 bytes of pixels and 8 of padding in its pitch of 36, and 7 pixels make one
    // group of four and a tail of three.
    const std::vector<uint8_t> rows = Pattern(width, height, pitch);
    for (const FormatCase& c : cases) {
        // Adds the format to each failure message, as all cases share the same expectations.
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        BmpEncoder encoder;
        ASSERT_EQ(encoder.Encode(rows.data(), pitch, width, height, c.format), S_OK);
        ExpectHeader(encoder, width, height);
        const uint8_t* pixels = encoder.Data() + 54;
        for (uint32_t fileRow = 0; fileRow < height; ++fileRow) {
            // With height 2, file row 0 is compared with source row 1 and file row 1 with source
            // row 0.
            const uint32_t y = height - 1 - fileRow;  // the file's first row is the picture's last
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* in = rows.data() + y * pitch + x * 4;
                // The file is packed, so it is indexed by width and the source by pitch: file row
                // 1, x 3 is at (7 + 3) * 4 = 40.
                const uint8_t* out = pixels + (fileRow * width + x) * 4;
                EXPECT_EQ(out[0], in[c.blue]);
                EXPECT_EQ(out[1], in[c.green]);
                EXPECT_EQ(out[2], in[c.red]);
                // The X format has no alpha, so its fourth source byte must be replaced by 0xFF;
                // the others pass alpha through.
                EXPECT_EQ(out[3], c.forceOpaque ? 0xFF : in[3]);
            }
        }
    }
}

TEST(BmpEncoder, RefusesWhatItCannotWriteAndKeepsNoData) {
    const std::vector<uint8_t> rows = Pattern(2, 2, 8);
    // In the last case the pitch is exactly a row, 0x10000000 * 4, so only the size is at fault:
    // four such rows are 0x100000000 bytes, one more than 32 bits can hold. It must be refused
    // before any row is read, since the source has just 16 bytes.
    struct Case {
        const uint8_t* rows;
        uint32_t pitch, width, height;
        DXGI_FORMAT format;
        HRESULT expected;
    } cases[] = {
        {rows.data(), 8, 2, 2, DXGI_FORMAT_R10G10B10A2_UNORM, E_INVALIDARG},
        {rows.data(), 8, 2, 2, DXGI_FORMAT_R16G16B16A16_FLOAT, E_INVALIDARG},
        {rows.data(), 8, 0, 2, DXGI_FORMAT_R8G8B8A8_UNORM, E_INVALIDARG},
        {rows.data(), 8, 2, 0, DXGI_FORMAT_R8G8B8A8_UNORM, E_INVALIDARG},
        {rows.data(), 4, 2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, E_INVALIDARG},  // pitch shorter than a row
        {nullptr, 8, 2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, E_INVALIDARG},
        // A file beyond a 32-bit size cannot be handed to the host.
        {rows.data(), 0x40000000, 0x10000000, 4, DXGI_FORMAT_R8G8B8A8_UNORM, E_OUTOFMEMORY},
    };
    BmpEncoder encoder;
    // Fills the encoder first, so the first refusal has to clear an earlier good result and not
    // merely leave an empty encoder empty.
    ASSERT_EQ(encoder.Encode(rows.data(), 8, 2, 2, DXGI_FORMAT_R8G8B8A8_UNORM), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
        EXPECT_EQ(encoder.Encode(c.rows, c.pitch, c.width, c.height, c.format), c.expected);
        EXPECT_EQ(encoder.Data(), nullptr);
        EXPECT_EQ(encoder.Size(), 0u);
    }
}

TEST(BmpEncoder, EncodesARealTextureThroughAStagingCopy) {
    OrvaTest::D3DTestDevice gpu;
    // Without a device the test fails here; it is not skipped.
    ASSERT_TRUE(gpu.Valid());
    // An odd width, so the mapped pitch differs from the packed row.
    const uint32_t width = 5, height = 3;
    const std::vector<uint8_t> rows = Pattern(width, height, width * 4);
    ComPtr<ID3D11Texture2D> texture = gpu.CreateTexture(width, height, DXGI_FORMAT_R8G8B8A8_UNORM, rows.data());
    ASSERT_TRUE(texture);

    BmpEncoder fromTexture, fromMemory;
    ASSERT_EQ(fromTexture.EncodeTexture(gpu.Device(), gpu.Context(), texture.Get()), S_OK);
    // The same pixels encoded straight from memory serve as the expected file, so a wrong row step
    // in the staging copy shows as a difference.
    ASSERT_EQ(fromMemory.Encode(rows.data(), width * 4, width, height, DXGI_FORMAT_R8G8B8A8_UNORM), S_OK);
    ExpectHeader(fromTexture, width, height);
    // Must hold before the comparison below, which reads that many bytes from both.
    ASSERT_EQ(fromTexture.Size(), fromMemory.Size());
    EXPECT_EQ(std::memcmp(fromTexture.Data(), fromMemory.Data(), fromMemory.Size()), 0);

    // This format also takes four bytes a pixel, so the same rows can fill it.
    ComPtr<ID3D11Texture2D> tenBit = gpu.CreateTexture(width, height, DXGI_FORMAT_R10G10B10A2_UNORM, rows.data());
    ASSERT_TRUE(tenBit);
    EXPECT_EQ(fromTexture.EncodeTexture(gpu.Device(), gpu.Context(), tenBit.Get()), E_INVALIDARG);
    // The encoder still held the good file from above; the refusal must have dropped it.
    EXPECT_EQ(fromTexture.Data(), nullptr);
}

}  // namespace
