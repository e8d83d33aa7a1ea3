// Image frames on the real device: attributes, texture access, and pixels
// written with Update / read with GetPixel, checked against what was sent.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ICanvas.h"
#include "OrvaResultCodes.h"
#include "image/DX11ImageFrame.h"
#include "tests/support/GuardedMapping.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/TextureReadback.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::GuardedBuffer;

namespace {

// Each test wraps a fresh texture in a frame, calls one part of the frame's interface, and
// compares the answer with a picture whose pixels encode their own coordinates. Pattern gives that
// pixel value, PatternSource lays the picture out in memory as an Update caller would, and the
// fixture's Read fetches the texture back for comparison. A pixel from the wrong row or column
// therefore shows up as a wrong value: (3, 2) is 0xFF02035A. The values stay distinct only while x
// and y are below 256, and none is 0, which GetPixel returns for a refused read.
uint32_t Pattern(int x, int y) { return 0xFF000000u | (uint32_t(y) << 16) | (uint32_t(x) << 8) | 0x5Au; }

// Rows follow each other top-down without padding, so the pitch is width * 4, the layout used for
// a texture's initial contents.
std::vector<uint32_t> PatternPixels(int width, int height) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(Pattern(x, y));
    return pixels;
}

// The picture Pattern() stored with `pitch` bytes a row, top-down or
// bottom-up, in a buffer that ends exactly after its last row. Bytes beyond a
// row's pixels are 0xEE.
std::unique_ptr<GuardedBuffer> PatternSource(int width, int height, int pitch, bool topDown) {
    // The size counts full pitches, the last row's padding included, so the end of the buffer is
    // also the end of the last row.
    auto buffer = std::make_unique<GuardedBuffer>(size_t(pitch) * height);
    std::memset(buffer->Data(), 0xEE, buffer->Size());
    for (int row = 0; row < height; ++row) {
        // Bottom-up storage puts the last picture row first: with height 3, buffer row 0 holds
        // picture row 2.
        const int pictureRow = topDown ? row : height - 1 - row;
        // The second condition keeps a pixel from spilling into the next row if the pitch is
        // shorter than width * 4.
        for (int x = 0; x < width && (x + 1) * 4 <= pitch; ++x) {
            const uint32_t value = Pattern(x, pictureRow);
            // A byte copy works at any address, so the pitch and the buffer's start need no 4-byte
            // alignment.
            std::memcpy(buffer->Data() + size_t(row) * pitch + x * 4, &value, 4);
        }
    }
    return buffer;
}

// Every test gets a new fixture and so its own device. m_texture holds the texture made last,
// which is the one Read() looks at; a test that creates a second frame must finish reading the
// first before that.
class ImageFrameTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so the tests use the device
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(m_gpu.Valid()); }

    // Leaves m_texture alone, so a test can put a second frame around the same texture, or pass
    // null for a frame without one. ASSERT macros need a void function, hence EXPECT here.
    ComPtr<IImageFrame> Wrap(ID3D11Texture2D* texture, int width, int height) {
        ComPtr<IImageFrame> frame;
        EXPECT_EQ(DX11ImageFrame::CreateInstance(texture, m_gpu.Device(), width, height, frame.GetAddressOf()), 0);
        return frame;
    }
    // Update and GetPixel are tested on this kind of texture; without `pixels` its contents are
    // undefined until the first Update.
    ComPtr<IImageFrame> DynamicFrame(int width, int height, const void* pixels = nullptr,
                                     UINT cpuAccess = D3D11_CPU_ACCESS_WRITE) {
        m_texture = m_gpu.CreateTexture(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, pixels, D3D11_BIND_SHADER_RESOURCE,
                                        D3D11_USAGE_DYNAMIC, cpuAccess);
        EXPECT_TRUE(m_texture);
        return Wrap(m_texture.Get(), width, height);
    }
    ComPtr<IImageFrame> DefaultFrame(int width, int height, const void* pixels) {
        m_texture = m_gpu.CreateTexture(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, pixels);
        return Wrap(m_texture.Get(), width, height);
    }
    // Goes through the device rather than the frame, so a mistake in GetPixel cannot hide one in
    // Update.
    OrvaTest::Readback Read() { return OrvaTest::ReadTexture(m_gpu.Device(), m_gpu.Context(), m_texture.Get()); }

    OrvaTest::D3DTestDevice m_gpu;
    ComPtr<ID3D11Texture2D> m_texture;
};

// --- attributes and identity --------------------------------------------------

TEST_F(ImageFrameTest, GettersWithoutKeysGiveZero) {
    ComPtr<IImageFrame> frame = DefaultFrame(8, 4, nullptr);
    ASSERT_NE(frame->GetAttributes(), nullptr);
    EXPECT_EQ(frame->GetAttributes()->GetCount(), 0u);
    // Starting at -1 shows that the getter writes both outputs, instead of leaving them untouched
    // when the keys are missing.
    int32_t numerator = -1, denominator = -1;
    frame->GetAspectRatio(&numerator, &denominator);
    EXPECT_EQ(numerator, 0);
    EXPECT_EQ(denominator, 0);
    EXPECT_EQ(frame->GetRotation(), 0u);
    EXPECT_EQ(frame->GetFlip(), 0u);
    const SIZE size = frame->GetSize();
    EXPECT_EQ(size.cx, 8);
    EXPECT_EQ(size.cy, 4);
}

TEST_F(ImageFrameTest, GettersReadTheAttributes) {
    ComPtr<IImageFrame> frame = DefaultFrame(8, 4, nullptr);
    // This is the frame's live attribute store, not a snapshot: values set through it after
    // creation must show up in the getters.
    auto* attributes = frame->GetAttributes();
    attributes->SetUINT32(ATTR_ROTATION, ROTATION_180);
    attributes->SetUINT32(ATTR_FLIP, FLIP_VERTICAL);
    attributes->SetUINT32(ATTR_ASPECT_NUMERATOR, 16);
    attributes->SetUINT32(ATTR_ASPECT_DENOMINATOR, 9);
    int32_t numerator = 0, denominator = 0;
    frame->GetAspectRatio(&numerator, &denominator);
    EXPECT_EQ(numerator, 16);
    EXPECT_EQ(denominator, 9);
    EXPECT_EQ(frame->GetRotation(), 2u);
    EXPECT_EQ(frame->GetFlip(), 1u);
    // A second change after a first read shows that the getter looks the key up on each call and
    // does not keep the earlier 2.
    attributes->SetUINT32(ATTR_ROTATION, 3);
    EXPECT_EQ(frame->GetRotation(), 3u);
}

TEST_F(ImageFrameTest, BadAttributeValuesAreFatal) {
    // The patterns are matched against the child's error output. They pin the reporting method but
    // leave the number in brackets open, so edits to the source do not break them.
    const char* rotation = "OnFatalError: DX11ImageFrame\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFrame::GetRotation";
    const char* flip = "OnFatalError: DX11ImageFrame\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFrame::GetFlip";
    const char* aspect = "OnFatalError: DX11ImageFrame\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFrame::GetAspectRatio";
    ComPtr<IImageFrame> frame = DefaultFrame(8, 4, nullptr);
    auto* attributes = frame->GetAttributes();
    // The block runs in a child process, so its attribute change does not reach the later cases.
    // If the getter returned normally, exit(0) would end the child with the wrong code and fail
    // the test. 4 is the first value past the accepted 3.
    EXPECT_EXIT(
        {
            attributes->SetUINT32(ATTR_ROTATION, 4);
            frame->GetRotation();
            exit(0);
        },
        ::testing::ExitedWithCode(3), rotation);
    EXPECT_EXIT(
        {
            attributes->SetUINT64(ATTR_ROTATION, 1);  // unreadable as 32-bit
            frame->GetRotation();
            exit(0);
        },
        ::testing::ExitedWithCode(3), rotation);
    EXPECT_EXIT(
        {
            attributes->SetUINT64(ATTR_FLIP, 1);
            frame->GetFlip();
            exit(0);
        },
        ::testing::ExitedWithCode(3), flip);
    // Half a ratio is fatal, while a ratio with neither key reads as 0/0, as
    // GettersWithoutKeysGiveZero checks.
    EXPECT_EXIT(
        {
            attributes->SetUINT32(ATTR_ASPECT_NUMERATOR, 4);  // no denominator
            int32_t parts[2] = {};
            frame->GetAspectRatio(&parts[0], &parts[1]);
            exit(0);
        },
        ::testing::ExitedWithCode(3), aspect);
}

TEST_F(ImageFrameTest, TextureIsTheOnlyBufferOnOffer) {
    ComPtr<IImageFrame> frame = DefaultFrame(8, 4, nullptr);
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(frame->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())), 0);
    EXPECT_EQ(texture.Get(), m_texture.Get());
    // Counted: ours, the frame's, the one just handed out.
    EXPECT_EQ(texture->AddRef(), 4u);
    // Balances the AddRef used for counting; the smart pointer still releases its own reference
    // later.
    texture->Release();

    // Seeded with a non-null value so that the check below proves the failing call cleared the
    // output.
    void* other = &other;
    // ID3D11Resource is a base interface of the texture, yet it is refused: GetBuffer compares the
    // requested id exactly and does not ask the texture what it supports.
    EXPECT_EQ(frame->GetBuffer(__uuidof(ID3D11Resource), &other), ERR_INVALID_STATE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(frame->GetBuffer(IID_IImageFrame, &other), -19005);

    ComPtr<ID3D11Texture2D> viaQuery;
    // QueryInterface also hands out the wrapped texture, a different object from the frame. The
    // frame's own interfaces, checked next, must all lead back to the same pointer.
    EXPECT_EQ(frame->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(viaQuery.GetAddressOf())), 0);
    EXPECT_EQ(viaQuery.Get(), m_texture.Get());
    ComPtr<IUnknown> unknown;
    ComPtr<IImageFrame> same;
    EXPECT_EQ(frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf())), S_OK);
    EXPECT_EQ(frame->QueryInterface(IID_IImageFrame, reinterpret_cast<void**>(same.GetAddressOf())), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(frame.Get()));
    EXPECT_EQ(same.Get(), frame.Get());
    EXPECT_EQ(frame->QueryInterface(IID_ICanvas, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(frame->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ImageFrameTest, FrameWithoutTextureAnswersNoInterface) {
    // Creation accepts a null texture; the lack of one is reported only when somebody asks for it.
    ComPtr<IImageFrame> frame = Wrap(nullptr, 8, 4);
    void* texture = &texture;
    EXPECT_EQ(frame->GetBuffer(__uuidof(ID3D11Texture2D), &texture), ERR_NO_INTERFACE);
    EXPECT_EQ(texture, nullptr);
    // The first call cleared the pointer, so it is made non-null again for the second check to
    // mean anything.
    texture = &texture;
    EXPECT_EQ(frame->QueryInterface(__uuidof(ID3D11Texture2D), &texture), -19004);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(ImageFrameTest, Hdr10RecordIsStoredByValue) {
    ComPtr<IImageFrame> frame = DefaultFrame(8, 4, nullptr);
    const Hdr10MetaData zero = {};
    Hdr10MetaData initial = frame->GetHDR10MetaData();
    EXPECT_EQ(std::memcmp(&initial, &zero, sizeof(zero)), 0);

    Hdr10MetaData record;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&record);
    // Neighbouring bytes differ and the values wrap at 256 (byte 0 is 1, byte 1 is 8, byte 37 is
    // 4), so a shifted, truncated or partly copied record is noticed.
    for (size_t i = 0; i < sizeof(record); ++i) bytes[i] = uint8_t(i * 7 + 1);
    frame->SetHDR10MetaData(record);
    std::memset(&record, 0, sizeof(record));  // the frame keeps its own copy
    Hdr10MetaData back = frame->GetHDR10MetaData();
    for (size_t i = 0; i < sizeof(back); ++i) EXPECT_EQ(reinterpret_cast<uint8_t*>(&back)[i], uint8_t(i * 7 + 1)) << i;
}

// --- GetPixel -------------------------------------------------------------------

TEST_F(ImageFrameTest, GetPixelReadsDynamicTexturesInsideTheFrame) {
    const std::vector<uint32_t> pixels = PatternPixels(4, 3);
    ComPtr<IImageFrame> frame = DynamicFrame(4, 3, pixels.data());
    ASSERT_TRUE(m_texture);
    EXPECT_EQ(frame->GetPixel(0, 0), Pattern(0, 0));
    EXPECT_EQ(frame->GetPixel(3, 0), Pattern(3, 0));
    EXPECT_EQ(frame->GetPixel(1, 2), Pattern(1, 2));
    EXPECT_EQ(frame->GetPixel(3, 2), Pattern(3, 2));
    // One step past each edge, then the extremes of the range, where computing x + 1 or x * 4
    // before the bounds check would overflow.
    const POINT outside[] = {{4, 0}, {-1, 0}, {0, 3}, {0, -1}, {INT32_MAX, 0}, {0, INT32_MIN}};
    for (POINT p : outside) EXPECT_EQ(frame->GetPixel(p.x, p.y), 0u) << p.x << "," << p.y;

    // A frame claiming more than its texture holds reads nothing beyond it.
    ComPtr<IImageFrame> larger = Wrap(m_texture.Get(), 64, 64);
    // (40, 2) and (1, 40) lie inside the claimed 64x64 but outside the 4x3 texture, so the bounds
    // must come from the texture as well as from the frame's size.
    EXPECT_EQ(larger->GetPixel(3, 2), Pattern(3, 2));
    EXPECT_EQ(larger->GetPixel(40, 2), 0u);
    EXPECT_EQ(larger->GetPixel(1, 40), 0u);
}

TEST_F(ImageFrameTest, GetPixelOfDefaultUsageTextureIsZero) {
    const std::vector<uint32_t> pixels = PatternPixels(4, 3);
    ComPtr<IImageFrame> frame = DefaultFrame(4, 3, pixels.data());
    // All coordinates are valid and every stored pixel is non-zero, so 0 can only mean that the
    // texture was not read.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(frame->GetPixel(x, y), 0u);
}

// --- Update ---------------------------------------------------------------------

struct WholeUpdateCase {
    const char* name;
    int width, height;
    int extraPitch;  // bytes beyond width * 4 in each source row
    bool topDown;
};

TEST_F(ImageFrameTest, UpdateStoresThePictureUpright) {
    const WholeUpdateCase cases[] = {
        {"tight top-down", 16, 8, 0, true},      {"padded top-down", 16, 8, 12, true},
        {"tight bottom-up", 16, 8, 0, false},    {"padded bottom-up", 5, 3, 20, false},
        {"odd width top-down", 5, 3, 0, true},   {"wide padding", 3, 2, 4096, true},
    };
    for (const WholeUpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IImageFrame> frame = DynamicFrame(c.width, c.height);
        // For the padded bottom-up case this is 5 * 4 + 20 = 40 bytes a row, of which only the
        // first 20 are picture.
        const int pitch = c.width * 4 + c.extraPitch;
        auto source = PatternSource(c.width, c.height, pitch, c.topDown);
        {
            OrvaTest::GuardedMapping guard(m_gpu.Context());
            EXPECT_EQ(frame->Update(source->Data(), c.width, c.height, pitch, c.topDown, nullptr, 0), 0);
            // One Update must map once. The inner scope ends the guard before Read() uses the same
            // context.
            EXPECT_EQ(guard.Redirected(), 1);
            EXPECT_TRUE(guard.FrontIntact());
            // The tight 16-pixel rows match the mapped rows: the one-copy path.
            if (c.width == 16 && c.extraPitch == 0) {
                EXPECT_EQ(guard.RowPitch(), UINT(pitch));
            }
        }
        OrvaTest::Readback back = Read();
        ASSERT_FALSE(back.Empty());
        // The expected picture is the same for both row orders, because PatternSource has already
        // reversed the rows of a bottom-up source.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) ASSERT_EQ(back.Pixel32(x, y), Pattern(x, y)) << x << "," << y;
    }
}

TEST_F(ImageFrameTest, UpdateRefusesOtherSizesAndStaticTextures) {
    const std::vector<uint32_t> initial = PatternPixels(64, 64);
    const std::vector<uint32_t> small(32 * 32, 0xFFFFFFFFu);
    ComPtr<IImageFrame> dynamicFrame = DynamicFrame(64, 64, initial.data());
    EXPECT_EQ(dynamicFrame->Update(small.data(), 32, 32, 32 * 4, true, nullptr, 0), ERR_INVALID_STATE);
    // The refusal has to come before the map: a discarding map would lose the old contents even if
    // nothing were written. Hence the comparison of the whole texture.
    EXPECT_EQ(Read().bytes, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(initial.data()),
                                                 reinterpret_cast<const uint8_t*>(initial.data() + initial.size())));

    // Replaces m_texture, so the Read() below looks at the static texture. The dynamic frame keeps
    // its own reference.
    ComPtr<IImageFrame> staticFrame = DefaultFrame(64, 64, initial.data());
    const std::vector<uint32_t> full(64 * 64, 0xFFFFFFFFu);
    EXPECT_EQ(staticFrame->Update(full.data(), 64, 64, 64 * 4, true, nullptr, 0), -19005);
    EXPECT_EQ(Read().Pixel32(10, 10), Pattern(10, 10));
}

TEST_F(ImageFrameTest, UpdateWithBadSourceIsFatal) {
    const char* expected = "OnFatalError: DX11ImageFrame\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFrame::Update";
    ComPtr<IImageFrame> frame = DynamicFrame(4, 4);
    // Sixteen pixels are exactly a valid 4x4 source, so each call below has a single bad argument.
    // Such arguments end the process, whereas a mere size mismatch returns an error.
    const std::vector<uint32_t> pixels(16);
    EXPECT_EXIT({ frame->Update(pixels.data(), 0, 4, 16, true, nullptr, 0); exit(0); }, ::testing::ExitedWithCode(3), expected);
    EXPECT_EXIT({ frame->Update(pixels.data(), 4, -1, 16, true, nullptr, 0); exit(0); }, ::testing::ExitedWithCode(3), expected);
    EXPECT_EXIT({ frame->Update(nullptr, 4, 4, 16, true, nullptr, 0); exit(0); }, ::testing::ExitedWithCode(3), expected);
    EXPECT_EXIT({ frame->Update(pixels.data(), 4, 4, -16, true, nullptr, 0); exit(0); }, ::testing::ExitedWithCode(3), expected);
}

// Rectangles are in upright picture coordinates for both row orders, with right and bottom
// exclusive.
struct RectUpdateCase {
    const char* name;
    bool topDown;
    std::vector<RECT> rects;
};

// The half-open test needs no special case for empty or inverted rectangles: {3, 3, 3, 5} and {6,
// 4, 2, 1} contain no pixel.
bool Inside(const std::vector<RECT>& rects, int x, int y) {
    for (const RECT& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Only the pixels inside the rectangles are defined afterwards (the map
// discards the rest); the source and the mapping are guarded on both sides.
TEST_F(ImageFrameTest, UpdateCopiesRectanglesClippedToTheTexture) {
    const int width = 16, height = 8;
    // {-3, -2, 4, 3} must be clipped to {0, 0, 4, 3}, and {-100, 7, 100, 100} to the whole of row
    // 7. Where nothing remains after clipping, no pixel is compared, and the case checks the
    // return value and the guard.
    const RectUpdateCase cases[] = {
        {"inside", true, {{2, 1, 6, 4}}},
        {"reaching out on every side", true, {{-3, -2, 4, 3}, {12, 5, 20, 12}, {-100, 7, 100, 100}}},
        {"entirely outside or empty", true, {{20, 0, 30, 8}, {0, -5, 16, -1}, {16, 8, 17, 9}, {6, 4, 2, 1}, {3, 3, 3, 5}}},
        {"bottom-up inside", false, {{2, 1, 6, 4}, {10, 6, 16, 8}}},
        {"bottom-up reaching out", false, {{-5, -5, 3, 30}, {14, -1, 40, 2}}},
        {"bottom-up whole picture", false, {{0, 0, width, height}}},
    };
    for (const RectUpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IImageFrame> frame = DynamicFrame(width, height);
        // In a bottom-up source the rectangle {2, 1, 6, 4} covers picture rows 1 to 3, which are
        // stored in buffer rows 6 down to 4.
        auto source = PatternSource(width, height, width * 4, c.topDown);
        {
            OrvaTest::GuardedMapping guard(m_gpu.Context());
            EXPECT_EQ(frame->Update(source->Data(), width, height, width * 4, c.topDown, c.rects.data(),
                                    uint32_t(c.rects.size())),
                      0);
            EXPECT_TRUE(guard.FrontIntact());
        }
        OrvaTest::Readback back = Read();
        ASSERT_FALSE(back.Empty());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Inside(c.rects, x, y)) {
                    ASSERT_EQ(back.Pixel32(x, y), Pattern(x, y)) << x << "," << y;
                }
    }
}

// A source row wider than the texture's row: each copy stays inside both rows.
TEST_F(ImageFrameTest, UpdateRectanglesWithPaddedSourceStayInsideBothBuffers) {
    const int width = 8, height = 4, pitch = width * 4 + 64;
    ComPtr<IImageFrame> frame = DynamicFrame(width, height);
    auto source = PatternSource(width, height, pitch, true);
    // The second rectangle is clipped to {6, 3, 8, 4}: 8 bytes starting at 3 * 96 + 24 in the
    // source. Copying a whole 96-byte source row instead would overrun a 32-byte row of pixels.
    const RECT rects[] = {{0, 0, width, height}, {6, 3, 50, 9}};
    OrvaTest::GuardedMapping guard(m_gpu.Context());
    EXPECT_EQ(frame->Update(source->Data(), width, height, pitch, true, rects, 2), 0);
    EXPECT_TRUE(guard.FrontIntact());
}

struct PaddedRectCase {
    const char* name;
    int sourcePadding;  // bytes beyond width * 4 in each source row
    UINT mappedPadding;  // bytes added to each mapped row
    bool topDown;
};

// Rows longer than their pixels, on either side: every column still lands
// where it belongs, and each copy stays inside both rows.
TEST_F(ImageFrameTest, UpdateRectanglesWithPaddedRowsKeepTheirColumns) {
    const int width = 8, height = 4;
    const PaddedRectCase cases[] = {
        {"padded source", 64, 0, true},
        {"padded mapping", 0, 224, true},
        {"both padded", 20, 480, true},
        {"both padded, bottom-up", 36, 224, false},
    };
    // The rectangles start at different columns to expose an offset derived from the pitch. Column
    // 6 is at byte 24 of its row; 96 / 8 bytes a pixel would put it at 72.
    const std::vector<RECT> rects = {{0, 0, width, 2}, {6, 2, 50, 9}, {1, 3, 3, 4}};
    for (const PaddedRectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int pitch = width * 4 + c.sourcePadding;
        ComPtr<IImageFrame> frame = DynamicFrame(width, height);
        auto source = PatternSource(width, height, pitch, c.topDown);
        {
            OrvaTest::GuardedMapping guard(m_gpu.Context(), c.mappedPadding);
            EXPECT_EQ(frame->Update(source->Data(), width, height, pitch, c.topDown, rects.data(),
                                    uint32_t(rects.size())),
                      0);
            // All three rectangles must share one map, since a second discarding map would lose
            // what the first had written.
            EXPECT_EQ(guard.Redirected(), 1);
            EXPECT_TRUE(guard.FrontIntact());
        }
        OrvaTest::Readback back = Read();
        ASSERT_FALSE(back.Empty());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Inside(rects, x, y)) {
                    ASSERT_EQ(back.Pixel32(x, y), Pattern(x, y)) << x << "," << y;
                }
    }
}

}  // namespace
