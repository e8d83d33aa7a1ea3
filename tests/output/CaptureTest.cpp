// Capturing a canvas as a bitmap file: 8-bit canvases as they are, HDR10
// canvases tone-mapped first, and the failures on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ComSlots.h"
#include "OrvaCommon.h"
#include "OrvaResultCodes.h"
#include "frame/LoggerHolder.h"
#include "output/DX11CanvasChain.h"
#include "tests/output/CanvasChainFixture.h"
#include "tests/output/SwapChain4Answer.h"
#include "tests/support/HdrReference.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/RefusedCall.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaPlayer::Common::IMemoryBuffer;

namespace {

// --- an independent reading of the file ----------------------------------------

struct Bitmap {
    // A width of 0 means the file could not be read. At() checks no bounds, so tests assert the
    // size first.
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgba;  // top row first, R in the low byte
    uint32_t At(int x, int y) const { return rgba[size_t(y) * width + x]; }
};

// Little-endian; the last byte is widened before the shift because 0x80 and above would not fit a
// signed int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Reads a 32-bit BI_RGB bitmap, either row order; empty on anything else.
Bitmap ReadBitmap(IMemoryBuffer* buffer) {
    Bitmap bitmap;
    // 54 bytes are the 14-byte file header and the 40-byte info header; anything shorter has no
    // complete header to read.
    if (!buffer || buffer->GetSize() < 54) return bitmap;
    const uint8_t* file = buffer->GetData();
    const uint32_t size = buffer->GetSize();
    // The size written in the header must be the buffer's real size, so a truncated or padded file
    // is refused as well.
    if (file[0] != 'B' || file[1] != 'M' || U32(file + 2) != size) return bitmap;
    const uint32_t offset = U32(file + 10);
    const int32_t width = int32_t(U32(file + 18));
    const int32_t height = int32_t(U32(file + 22));
    const uint16_t bits = uint16_t(file[28] | (file[29] << 8));
    // A negative height is valid and means the top row comes first; only zero is refused.
    if (bits != 32 || U32(file + 30) != 0 || width <= 0 || height == 0) return bitmap;
    const int32_t rows = std::abs(height);
    // Computed in 64 bits, since in 32 bits a claimed 65536 x 65536 picture would come to 0 bytes
    // and pass.
    if (offset + uint64_t(width) * rows * 4 > size) return bitmap;
    bitmap.width = width;
    bitmap.height = rows;
    bitmap.rgba.resize(size_t(width) * rows);
    for (int32_t fileRow = 0; fileRow < rows; ++fileRow) {
        // With a positive height the file starts at the bottom: of 23 rows, file row 0 becomes y =
        // 22.
        const int32_t y = height > 0 ? rows - 1 - fileRow : fileRow;
        // Rows need no padding here, as four bytes a pixel already meet the format's four-byte
        // alignment.
        const uint8_t* in = file + offset + size_t(fileRow) * width * 4;
        // File order is blue, green, red, alpha; red is moved to the low byte. Bytes 33 66 99 FF
        // become 0xFF336699.
        for (int32_t x = 0; x < width; ++x, in += 4)
            bitmap.rgba[size_t(y) * width + x] = in[2] | (in[1] << 8) | (in[0] << 16) | (uint32_t(in[3]) << 24);
    }
    return bitmap;
}

// The pattern the independent decoder script also computes.
uint32_t PatternPixel(int x, int y) {
    // Each channel depends on both x and y, so shifted, mirrored or skewed rows change the values.
    // Pixel (1, 0) has r = 7, g = 11 and b = 250, giving 0xFFFA0B07.
    const uint32_t r = (x * 7 + y * 3) & 0xFF;
    const uint32_t g = (x * y + 11) & 0xFF;
    const uint32_t b = (255 - x * 5 - y) & 0xFF;
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

// HDR10 (PQ, BT.2020) to SDR as the tone-mapping program computes it.
double ToneMapped(const double rgb[3], int channel) {
    // Takes channel values from 0 to 1 and returns one channel on the same scale; callers multiply
    // by 255 to compare with a byte.
    const OrvaTest::Rgba out = OrvaTest::Hdr2SdrReference(OrvaTest::Rgba{float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f});
    const float value[3] = {out.r, out.g, out.b};
    return std::fmin(value[channel], 1.0);  // the 8-bit target saturates
}

// R10G10B10A2 codes spread over the range, alpha included.
std::vector<uint32_t> HdrCodes(int width, int height) {
    std::vector<uint32_t> codes(size_t(width) * height);
    for (int i = 0; i < width * height; ++i) {
        // Code 0 is r = 7, g = 100, b = 1023 with alpha 0, and alpha steps through its four
        // values. Blue is computed in signed arithmetic and stays above zero up to i = 78, where
        // it is 9; the callers ask for 16 x 4 = 64 codes.
        const uint32_t r = (i * 16 + 7) % 1024, g = (i * 37 + 100) % 1024, b = (1023 - i * 13) % 1024;
        codes[i] = r | (g << 10) | (b << 20) | (uint32_t(i % 4) << 30);
    }
    return codes;
}

// The top-left width x height pixels of `bitmap` are `codes` tone-mapped.
// Tolerance: 3 of 255, for the GPU's single-precision powers.
void ExpectToneMapped(const Bitmap& bitmap, const std::vector<uint32_t>& codes, int width, int height) {
    // At least, not exactly: the on-screen test passes a capture of the whole window with the
    // codes in its corner. A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_GE(bitmap.width, width);
    ASSERT_GE(bitmap.height, height);
    for (int i = 0; i < width * height; ++i) {
        const OrvaTest::Rgba in = OrvaTest::DecodeR10G10B10A2(codes[i]);
        const double rgb[3] = {in.r, in.g, in.b};
        // `codes` is packed by `width`, while At() uses the bitmap's own row length, so the two
        // may differ.
        const uint32_t out = bitmap.At(i % width, i / width);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double((out >> (8 * c)) & 0xFF), ToneMapped(rgb, c) * 255.0, 3.0) << "pixel " << i << " channel " << c;
        // Alpha is not tone-mapped, only widened from two bits: code 1 of 3 must come out near 85.
        EXPECT_NEAR(double(out >> 24), in.a * 255.0, 1.0) << "pixel " << i;
    }
}

// Counts program look-ups among the module's resources.
int g_resourceLookups = 0;
using FindResourceFunction = HRSRC(WINAPI*)(HMODULE, LPCWSTR, LPCWSTR);
// Kept in a global because the replacement is a plain function, with no object to carry it.
FindResourceFunction g_findResourceOriginal = nullptr;
// Counts and then forwards, so the programs are really found and the capture runs as usual.
HRSRC WINAPI CountingFindResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
    ++g_resourceLookups;
    return g_findResourceOriginal(module, name, type);
}

// Adds a counter of program look-ups to the canvas chain fixture. A count that does not rise
// between captures shows that the programs were kept, and one that stays at 0 shows that no
// conversion was set up.
class CanvasCapture : public OrvaTest::CanvasChainFixture {
protected:
    void SetUp() override {
        CanvasChainFixture::SetUp();
        // Patches the import of the test executable itself, so it counts look-ups made by code
        // linked into it, not those of other modules.
        m_lookups = std::make_unique<OrvaTest::ImportPatch>(GetModuleHandleW(nullptr), "kernel32.dll", "FindResourceW",
                                                            reinterpret_cast<void*>(&CountingFindResource));
        ASSERT_TRUE(m_lookups->Applied());
        // Must be set before the next look-up, which would otherwise be forwarded through a null
        // pointer.
        g_findResourceOriginal = m_lookups->OriginalAs<FindResourceFunction>();
        g_resourceLookups = 0;
    }
    void TearDown() override {
        // Undone in the reverse of SetUp's order: the patch goes first, then the chain and device.
        m_lookups.reset();
        CanvasChainFixture::TearDown();
    }

    // A canvas of the chain's own kind over a texture of the test's choosing.
    ComPtr<ICanvas> CanvasOver(ID3D11Texture2D* texture, DXGI_FORMAT format) {
        // Stays zero without a texture, which gives the 0 x 0 canvas that
        // CanvasWithoutTargetIsRefused needs.
        D3D11_TEXTURE2D_DESC desc = {};
        if (texture) texture->GetDesc(&desc);
        DX11Canvas* canvas = nullptr;
        DX11Canvas::CreateInstance(LoggerHolder(), Device().Get(), Context(), texture, nullptr,
                                   SIZE{LONG(desc.Width), LONG(desc.Height)}, 0, &canvas);
        // CreateInstance is given no format, so the canvas is told here. It has to match the
        // texture's own, as the callers see to.
        if (canvas) canvas->SetFormat(format);
        return ComPtr<ICanvas>::Attach(canvas);
    }

    // A canvas over a new texture of `format`, filled with 4-byte `pixels`
    // when given.
    ComPtr<ICanvas> CanvasWith(UINT width, UINT height, DXGI_FORMAT format, const uint32_t* pixels = nullptr) {
        // One mip level and one slice. The shader-resource flag makes this texture one that can be
        // sampled directly, unlike the back buffer in the on-screen test.
        const CD3D11_TEXTURE2D_DESC desc(format, width, height, 1, 1,
                                         D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
        const D3D11_SUBRESOURCE_DATA data = {pixels, width * 4, 0};
        ComPtr<ID3D11Texture2D> texture;
        // Initial data without a pixel pointer would be refused by Direct3D, so null is passed
        // when there are no pixels. A failure gives a null canvas.
        if (FAILED(Device()->CreateTexture2D(&desc, pixels ? &data : nullptr, texture.GetAddressOf()))) return nullptr;
        return CanvasOver(texture.Get(), format);
    }

    // Hands back the code and the buffer separately, so a test can also check that a failed call
    // left no buffer behind.
    ComPtr<IMemoryBuffer> Capture(ICanvas* canvas, int32_t* result) {
        ComPtr<IMemoryBuffer> image;
        *result = m_chain->GetCurrentImage(canvas, image.GetAddressOf());
        return image;
    }

    // A pointer, since the patch must be made after the base SetUp and dropped before the base
    // TearDown.
    std::unique_ptr<OrvaTest::ImportPatch> m_lookups;
};

TEST_F(CanvasCapture, EightBitCanvasComesBackAsItsPixels) {
    // Odd sizes catch row order and row length mistakes.
    const int width = 37, height = 23;
    ComPtr<ICanvas> canvas;
    ASSERT_EQ(m_chain->CreateCanvas(width, height, 3, canvas.GetAddressOf()), 0);
    std::vector<uint32_t> pattern(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pattern[size_t(y) * width + x] = PatternPixel(x, y);
    // Writes the pixels straight into the target, without any drawing, so the comparison is exact.
    // A row is 37 * 4 = 148 bytes.
    Context()->UpdateSubresource(Dx11(canvas.Get())->Target(), 0, nullptr, pattern.data(), width * 4, 0);

    // Starts as a failure, so a call that never set the result could not pass for a success.
    int32_t result = -1;
    ComPtr<IMemoryBuffer> image = Capture(canvas.Get(), &result);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(image);
    // 54 + 37 * 23 * 4 = 3458 bytes: headers and pixels, nothing else.
    EXPECT_EQ(image->GetSize(), 54u + width * height * 4);
    EXPECT_EQ(int32_t(U32(image->GetData() + 22)), height);  // positive: bottom-up
    const Bitmap bitmap = ReadBitmap(image.Get());
    ASSERT_EQ(bitmap.width, width);
    ASSERT_EQ(bitmap.height, height);
    // Both sides are top row first with red in the low byte, so they compare directly, alpha
    // included.
    EXPECT_EQ(bitmap.rgba, pattern);
    EXPECT_EQ(g_resourceLookups, 0);  // no program for an 8-bit canvas
    EXPECT_TRUE(Texts().empty());

    // For the independent decoder: the script runs this test with a folder.
    if (const char* folder = std::getenv("ORVA_CAPTURE_DIR")) {
        const std::string path = std::string(folder) + "\\capture_pattern.bmp";
        // Binary mode matters: text mode on Windows would put a carriage return before every byte
        // of value 10.
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        EXPECT_EQ(std::fwrite(image->GetData(), 1, image->GetSize(), file), image->GetSize());
        std::fclose(file);
    }
}

TEST_F(CanvasCapture, PresentedBackBufferIsCapturedAtTheWindowSize) {
    ComPtr<ICanvas> canvas = Begin();
    ASSERT_TRUE(canvas);
    // The colour is 0x00BBGGRR with its top byte 0, yet the captured pixels are expected to be
    // opaque, 0xFF336699.
    canvas->Clear(nullptr, 0x00336699);
    int32_t result = -1;
    ComPtr<IMemoryBuffer> image = Capture(canvas.Get(), &result);
    ASSERT_EQ(result, 0);
    // The frame is presented before the file is read, so the buffer has to stand apart from the
    // back buffer.
    EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
    const Bitmap bitmap = ReadBitmap(image.Get());
    ASSERT_EQ(bitmap.width, kWidth);
    ASSERT_EQ(bitmap.height, kHeight);
    // Counts the wrong pixels and expects once; a check for each of the 921600 could flood the
    // report.
    size_t wrong = 0;
    for (uint32_t pixel : bitmap.rgba) wrong += pixel != 0xFF336699u;
    EXPECT_EQ(wrong, 0u);
}

TEST_F(CanvasCapture, Hdr10CanvasIsToneMappedAndTheProgramsAreMadeOnce) {
    const int width = 16, height = 4;
    const std::vector<uint32_t> codes = HdrCodes(width, height);
    ComPtr<ICanvas> canvas = CanvasWith(width, height, DXGI_FORMAT_R10G10B10A2_UNORM, codes.data());
    ASSERT_TRUE(canvas);

    // The second round captures the same canvas with the programs already made; the total after
    // the loop shows whether they were reused.
    for (int capture = 0; capture < 2; ++capture) {
        SCOPED_TRACE(testing::Message() << "capture " << capture);
        int32_t result = -1;
        ComPtr<IMemoryBuffer> image = Capture(canvas.Get(), &result);
        ASSERT_EQ(result, 0);
        const Bitmap bitmap = ReadBitmap(image.Get());
        ASSERT_EQ(bitmap.width, width);
        ASSERT_EQ(bitmap.height, height);
        ExpectToneMapped(bitmap, codes, width, height);
    }
    // The tone-mapping and vertex programs, once for both captures.
    EXPECT_EQ(g_resourceLookups, 2);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(CanvasCapture, OnScreenHdr10FrameIsToneMappedToo) {
    // The back buffer is a render target only: it cannot be sampled directly.
    ASSERT_NE(Sample(), nullptr);
    OrvaTest::SwapChainScript script;
    // All swap chains share one table, so an answer set up over the sample also reaches the chain
    // under test. It has to be in place before HDR10 is switched on and the first frame begun, and
    // to outlive the frame.
    OrvaTest::SwapChain4Answer answer(Sample(), &script);
    m_chain->EnableHdr10Output(true);
    ComPtr<ICanvas> canvas = Begin();
    ASSERT_TRUE(canvas);
    const D3D11_TEXTURE2D_DESC desc = TargetDesc(canvas.Get());
    // Makes sure the switch to HDR10 really happened; an 8-bit back buffer would take the path
    // without tone mapping.
    ASSERT_EQ(desc.Format, DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(desc.BindFlags & D3D11_BIND_SHADER_RESOURCE, 0u);
    const int width = 16, height = 4;
    const std::vector<uint32_t> codes = HdrCodes(width, height);
    // Left, top, front, right, bottom, back: only the 16 x 4 corner is written, and only that
    // corner is compared below.
    const D3D11_BOX box = {0, 0, 0, UINT(width), UINT(height), 1};
    Context()->UpdateSubresource(Dx11(canvas.Get())->Target(), 0, &box, codes.data(), width * 4, 0);
    // Forgets what switching the output may have logged, so the empty log expected below speaks
    // for the capture alone.
    m_logging.Logger().ClearMessages();

    int32_t result = -1;
    ComPtr<IMemoryBuffer> image = Capture(canvas.Get(), &result);
    ASSERT_EQ(result, 0);
    const Bitmap bitmap = ReadBitmap(image.Get());
    EXPECT_EQ(bitmap.width, kWidth);
    EXPECT_EQ(bitmap.height, kHeight);
    ExpectToneMapped(bitmap, codes, width, height);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
}

TEST_F(CanvasCapture, ProgramsAreMadeAgainOnTheNewDeviceAfterAReset) {
    // Code 512 in each colour channel, about the middle of 0 to 1023, with the two alpha bits
    // full.
    const uint32_t grey = 512u | (512u << 10) | (512u << 20) | (3u << 30);
    // Asks for the device at each call, so the same lambda makes a canvas on the old device before
    // the reset and on the new one after it.
    auto hdrCanvas = [&] {
        const std::vector<uint32_t> codes(4, grey);
        return CanvasWith(2, 2, DXGI_FORMAT_R10G10B10A2_UNORM, codes.data());
    };
    int32_t result = -1;
    ComPtr<ICanvas> canvas = hdrCanvas();
    ASSERT_TRUE(Capture(canvas.Get(), &result));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(g_resourceLookups, 2);

    DeviceLostAndReset();
    // A canvas kept from the old device is refused, not copied across.
    EXPECT_FALSE(Capture(canvas.Get(), &result));
    // The reset leaves the test's canvas alive, but its texture belongs to the former device; the
    // chain must notice this itself.
    EXPECT_EQ(result, ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"The canvas belongs to another device."});

    canvas = hdrCanvas();
    ComPtr<IMemoryBuffer> image = Capture(canvas.Get(), &result);
    ASSERT_EQ(result, 0);
    // Two look-ups on the first device and two on the second. The refused capture in between adds
    // none.
    EXPECT_EQ(g_resourceLookups, 4);
    const double mid[3] = {512 / 1023.0, 512 / 1023.0, 512 / 1023.0};
    const auto bitmap = ReadBitmap(image.Get());
    ASSERT_EQ(bitmap.width, 2);
    ASSERT_EQ(bitmap.height, 2);
    // Only one pixel and its red channel are compared: the canvas is a uniform grey, and this
    // shows that the remade programs still convert.
    EXPECT_NEAR(double(bitmap.At(1, 1) & 0xFF), ToneMapped(mid, 0) * 255.0, 3.0);
}

// Counts staging textures made through the device's table.
int g_stagingMade = 0;
using CreateTexture2DFunction = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*,
                                                            const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D**);
CreateTexture2DFunction g_createTextureOriginal = nullptr;
// Replaces the device's method, so the object arrives as an explicit first argument. Only staging
// textures are counted; the others pass through unnoticed.
HRESULT STDMETHODCALLTYPE CountingCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                                  const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    if (desc->Usage == D3D11_USAGE_STAGING) ++g_stagingMade;
    return g_createTextureOriginal(self, desc, data, texture);
}

// Captures one after another, each of a canvas drawn anew: one readback copy
// per size, made again when the size changes, and every file holds the
// picture of its own capture.
TEST_F(CanvasCapture, ReadbackCopyIsKeptWhileTheSizeStays) {
    ComPtr<ICanvas> small, large;
    ASSERT_EQ(m_chain->CreateCanvas(7, 5, 0, small.GetAddressOf()), 0);
    ASSERT_EQ(m_chain->CreateCanvas(33, 9, 0, large.GetAddressOf()), 0);
    OrvaTest::VtablePatch patch(Device().Get(), OrvaTest::Slots::Device::kCreateTexture2D,
                                reinterpret_cast<void*>(&CountingCreateTexture2D));
    // Saved before the first capture, because the replacement forwards through it.
    g_createTextureOriginal = patch.OriginalAs<CreateTexture2DFunction>();
    // Expected totals after each capture: three of 7 x 5 share the first copy, 33 x 9 makes a
    // second and keeps it, and the return to 7 x 5 makes a third, since only the latest size is
    // kept.
    const struct {
        ICanvas* canvas;
        int width, height;
        uint32_t colour;  // 0x00BBGGRR, as Clear takes it
        int stagingMade;  // so far
    } steps[] = {
        {small.Get(), 7, 5, 0x102030u, 1},  {small.Get(), 7, 5, 0x405060u, 1},  {small.Get(), 7, 5, 0x708090u, 1},
        {large.Get(), 33, 9, 0xA0B0C0u, 2}, {large.Get(), 33, 9, 0x0000FFu, 2}, {small.Get(), 7, 5, 0xFF0000u, 3},
    };
    std::vector<ComPtr<IMemoryBuffer>> files;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.width << "x" << step.height << " " << std::hex << step.colour);
        // A new colour each time, so a capture that returned the kept copy without refreshing it
        // would show the previous one.
        step.canvas->Clear(nullptr, step.colour);
        int32_t result = -1;
        // All files are held to the end, so a buffer that shared memory with the readback copy
        // would be overwritten by a later step.
        files.push_back(Capture(step.canvas, &result));
        ASSERT_EQ(result, 0);
        EXPECT_EQ(g_stagingMade, step.stagingMade);
    }
    // Read only now: no later capture changed an earlier file.
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const Bitmap bitmap = ReadBitmap(files[i].Get());
        ASSERT_EQ(bitmap.width, steps[i].width);
        ASSERT_EQ(bitmap.height, steps[i].height);
        // Clear's colour and the bitmap both have red in the low byte, so only the opaque alpha is
        // added: 0x0000FF becomes 0xFF0000FF, pure red.
        const uint32_t expected = steps[i].colour | 0xFF000000u;
        size_t wrong = 0;
        for (uint32_t pixel : bitmap.rgba) wrong += pixel != expected;
        EXPECT_EQ(wrong, 0u);
    }
    EXPECT_TRUE(Texts().empty());
}

// --- failures ------------------------------------------------------------------

int32_t g_bufferResult = 0;
using CreateWithData = int32_t(ORVA_CALL*)(OrvaPlayer::Common::IMemoryBufferFactory*, const void*, uint32_t,
                                           IMemoryBuffer**);
CreateWithData g_createWithDataOriginal = nullptr;
// Stands in the factory's table: it does the real work and then reports the failure the test has
// chosen.
int32_t ORVA_CALL RefusingCreateWithData(OrvaPlayer::Common::IMemoryBufferFactory* factory, const void* data,
                                         uint32_t size, IMemoryBuffer** buffer) {
    // Makes the buffer all the same: a failed call must not hand it out.
    g_createWithDataOriginal(factory, data, size, buffer);
    return g_bufferResult;
}

TEST_F(CanvasCapture, HostBufferFactoryResultIsReturnedUnchanged) {
    ComPtr<OrvaPlayer::Common::IMemoryBufferFactory> sample;
    OrvaPlayer::Common::CreateMemoryBufferFactory(sample.GetAddressOf(), nullptr);
    ASSERT_TRUE(sample);
    // The sample only gives access to the table; the replacement takes effect for the factory the
    // capture uses because both have that table in common.
    OrvaTest::VtablePatch patch(sample.Get(), OrvaTest::Slots::Host::kBufferFactoryCreateBufferWithData, reinterpret_cast<void*>(&RefusingCreateWithData));
    g_createWithDataOriginal = patch.OriginalAs<CreateWithData>();

    ComPtr<ICanvas> canvas;
    ASSERT_EQ(m_chain->CreateCanvas(8, 8, 0, canvas.GetAddressOf()), 0);
    // A system error, a positive code and a negative one of another kind. The 1 matters because
    // SUCCEEDED would accept it, while here only 0 is success. -19543 is logged as its 32-bit
    // pattern, 0xFFFFB3A9.
    struct Case {
        int32_t result;
        const wchar_t* message;
    } cases[] = {
        {int32_t(0x8007000E), L"CreateBufferWithData failed: hr = 0x8007000E\r\n"},
        {1, L"CreateBufferWithData failed: hr = 0x00000001\r\n"},
        {-19543, L"CreateBufferWithData failed: hr = 0xFFFFB3A9\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        m_logging.Logger().ClearMessages();
        g_bufferResult = c.result;
        // Starts at 0, the success value, so the failure code must really be written.
        int32_t result = 0;
        ComPtr<IMemoryBuffer> image = Capture(canvas.Get(), &result);
        EXPECT_EQ(result, c.result);
        // The replacement did make a buffer, so this fails if the capture passes it on in spite of
        // the error.
        EXPECT_FALSE(image);
        EXPECT_EQ(Texts(), std::vector<std::wstring>{c.message});
        EXPECT_EQ(LevelOf(c.message), 1u);
    }
}

TEST_F(CanvasCapture, FailedConversionStepsAreReportedAndTheNextCaptureWorks) {
    const uint32_t grey = 512u | (512u << 10) | (512u << 20) | (3u << 30);
    const std::vector<uint32_t> codes(16, grey);
    ComPtr<ICanvas> canvas = CanvasWith(4, 4, DXGI_FORMAT_R10G10B10A2_UNORM, codes.data());

    // The order counts. The shader refusal only bites while no program exists, and the good
    // capture at the end of each round makes the programs, so by the second case only the texture
    // creation is left to fail.
    struct Case {
        size_t slot;
        void* replacement;
        int32_t expected;
        std::vector<std::wstring> messages;
    } cases[] = {
        // First, while no program is made yet.
        {15, reinterpret_cast<void*>(&OrvaTest::RefusingCreatePixelShader), ERR_FAILED,
         {L"CreatePixelShader failed: hr = 0x8007000E", L"HDR to SDR failed."}},
        {5, reinterpret_cast<void*>(&OrvaTest::RefusingCreateTexture2D), ERR_CREATE_RESOURCE,
         {L"ID3D11Device::CreateTexture2D failed: hr = 0x8007000E"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot);
        m_logging.Logger().ClearMessages();
        int32_t result = 0;
        // The refusal covers the capture inside the callback; the one below runs outside it and
        // must succeed on the same canvas.
        OrvaTest::RefuseCalls(Device().Get(), c.slot, c.replacement, E_OUTOFMEMORY,
                              [&] { EXPECT_FALSE(Capture(canvas.Get(), &result)); });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(Texts(), c.messages);
        // Shows that a failed step leaves nothing half-made behind that would spoil the next
        // capture.
        EXPECT_TRUE(Capture(canvas.Get(), &result));
        EXPECT_EQ(result, 0);
    }
}

TEST_F(CanvasCapture, EncodingFailuresAreReported) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = 4;
    desc.Height = 4;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> floats;
    ASSERT_HRESULT_SUCCEEDED(Device()->CreateTexture2D(&desc, nullptr, floats.GetAddressOf()));
    ComPtr<ICanvas> eightBit;
    ASSERT_EQ(m_chain->CreateCanvas(4, 4, 0, eightBit.GetAddressOf()), 0);
    // Two causes with one outcome: the log carries the cause, 0x80070057 for an invalid argument
    // or 0x8007000E for lack of memory, while the caller gets ERR_FAILED for both.
    struct Case {
        const char* name;
        ComPtr<ICanvas> canvas;
        bool noStagingCopy;
        const wchar_t* message;
    } cases[] = {
        {"format without a bitmap form", CanvasOver(floats.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT), false,
         L"D3DXSaveSurfaceToFileInMemory failed: hr = 0x80070057\r\n"},
        {"no staging copy", eightBit, true, L"D3DXSaveSurfaceToFileInMemory failed: hr = 0x8007000E\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_logging.Logger().ClearMessages();
        int32_t result = 0;
        // One body for both cases, run directly or under the refusal, so the expectations after it
        // are shared.
        const auto capture = [&] { EXPECT_FALSE(Capture(c.canvas.Get(), &result)); };
        if (c.noStagingCopy)
            OrvaTest::RefuseCalls(Device().Get(), OrvaTest::Slots::Device::kCreateTexture2D,
                                  &OrvaTest::RefusingCreateTexture2D, E_OUTOFMEMORY, capture);
        else
            capture();
        EXPECT_EQ(result, ERR_FAILED);
        EXPECT_EQ(Texts(), std::vector<std::wstring>{c.message});
        EXPECT_EQ(LevelOf(c.message), 1u);
    }
}

TEST_F(CanvasCapture, CanvasWithoutTargetIsRefused) {
    ComPtr<ICanvas> empty = CanvasOver(nullptr, DXGI_FORMAT_R8G8B8A8_UNORM);
    // Making such a canvas must succeed; otherwise a null canvas would be tested in place of one
    // without a texture.
    ASSERT_TRUE(empty);
    int32_t result = 0;
    EXPECT_FALSE(Capture(empty.Get(), &result));
    // The canvas is refused as a bad argument with a message of its own, and no encoding error is
    // logged as well.
    EXPECT_EQ(result, ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"The canvas has no target texture."});
}

}  // namespace
