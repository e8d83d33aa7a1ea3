// Decoded frames in system memory through the module's processer: planar
// pictures of every format against the CPU reference, the stream's
// attributes and HDR10 record on the image, BGRA copies, interlaced frames
// with and without the video processor's inverse telecine, and refused
// frames that leave the out pointer alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "tests/convert/PainterFixture.h"
#include "tests/convert/PlanarReference.h"
#include "tests/convert/ProcesserFixture.h"
#include "tests/support/RefusedCall.h"
#include "tests/support/ComSlots.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/PlanarSurfaceDouble.h"

using namespace OrvaMediaAPI;
using OrvaTest::ComPtr;
using OrvaTest::GuardedPlanes;
using OrvaTest::HostMediaType;
using OrvaTest::HostVideoFrame;
using OrvaTest::Layout;

namespace {

using ProcesserConversion = OrvaTest::ProcesserFixture;

constexpr double kTolerance = 3.0;  // codes of 255, as for the painters

// The record points into the memory of `planes`, so declare the planes before the frame: locals
// are destroyed in reverse order, and the frame then goes first.
ComPtr<HostVideoFrame> FrameOver(const GuardedPlanes& planes) {
    return ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(planes.Record()));
}

// A key that cannot be read counts as false, so a false result does not tell a missing mark from
// one stored as false. Tests that need the key to be absent ask HasKey instead.
bool NeedsDeinterlace(IImageFrame* image) {
    bool value = false;
    return image->GetAttributes()->GetBool(ATTR_NEEDS_DEINTERLACE, &value) >= 0 && value;
}

TEST_F(ProcesserConversion, PlanarFramesBecomeImagesWithTheStreamAttributes) {
    // The media type carries a negative height, yet the image must report 32 rows below: the sign
    // must not reach the image size.
    ComPtr<HostMediaType> type = MediaType(MEDIASUBTYPE_YV12, 64, -32);
    type->SetUINT32(ATTR_ROTATION, 1);
    type->SetUINT32(ATTR_FLIP, 1);
    type->SetUINT32(ATTR_ASPECT_NUMERATOR, 4);
    type->SetUINT32(ATTR_ASPECT_DENOMINATOR, 3);
    ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);

    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 64, 32));
    OrvaTest::FillPattern(planes);
    ComPtr<HostVideoFrame> frame = FrameOver(planes);
    // The stamp needs more than 32 bits, so a path that narrows it to 32 bits would give
    // 0x23456789 and fail the comparison.
    frame->SetFrameStamp(0x123456789ull);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    ASSERT_TRUE(image);
    const SIZE size = image->GetSize();
    EXPECT_EQ(size.cx, 64);
    EXPECT_EQ(size.cy, 32);

    OrvaPlayer::Common::IAttributes* attributes = image->GetAttributes();
    uint64_t stamp = 0;
    uint32_t rotation = 0, flip = 0, numerator = 0, denominator = 0;
    EXPECT_EQ(attributes->GetUINT64(ATTR_FRAME_STAMP, &stamp), 0);
    EXPECT_EQ(stamp, 0x123456789ull);
    EXPECT_EQ(attributes->GetUINT32(ATTR_ROTATION, &rotation), 0);
    EXPECT_EQ(rotation, 1u);
    EXPECT_EQ(attributes->GetUINT32(ATTR_FLIP, &flip), 0);
    EXPECT_EQ(flip, 1u);
    EXPECT_EQ(attributes->GetUINT32(ATTR_ASPECT_NUMERATOR, &numerator), 0);
    EXPECT_EQ(attributes->GetUINT32(ATTR_ASPECT_DENOMINATOR, &denominator), 0);
    EXPECT_EQ(numerator, 4u);
    EXPECT_EQ(denominator, 3u);
    EXPECT_FALSE(attributes->HasKey(ATTR_NEEDS_DEINTERLACE));

    const OrvaTest::Readback out = ReadImage(image.Get());
    // MaxDifference reads the bytes as B, G, R, A, so the format has to be settled before the
    // pixels are compared.
    ASSERT_EQ(out.format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_LE(OrvaTest::MaxDifference(out.bytes, OrvaTest::PaintedReference(planes, 64, 32)), kTolerance);

    // A second type without those keys keeps them: the next image still
    // carries the first type's rotation.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 64, 32), 0);
    // The same frame is converted again, so only the media type differs between the two images.
    // The stamp is checked by its key alone this time, as its value was compared above.
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    EXPECT_EQ(image->GetAttributes()->GetUINT32(ATTR_ROTATION, &rotation), 0);
    EXPECT_EQ(rotation, 1u);
    EXPECT_TRUE(image->GetAttributes()->HasKey(ATTR_FRAME_STAMP));
}

TEST_F(ProcesserConversion, EachPlanarFormatIsDrawnEvenWhenTheFormatChanges) {
    // One converter meets every planar format in turn: each frame is drawn
    // by a painter for its own format.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 48, 20), 0);
    // The chroma planes of a 48 x 20 picture change size along the list: 24 x 10, 48 x 20, 24 x
    // 20, then 24 x 10 with two-byte samples. YUV420P comes back at the end, so the converter must
    // also return from the 10-bit format to one it has already drawn.
    const int32_t formats[] = {AV_FRAME_FORMAT_YUV420P, AV_FRAME_FORMAT_YUV444P, AV_FRAME_FORMAT_YUV422P,
                               AV_FRAME_FORMAT_YUV420P10LE, AV_FRAME_FORMAT_YUV420P};
    for (int32_t format : formats) {
        SCOPED_TRACE(format);
        GuardedPlanes planes(Layout(format, 48, 20));
        OrvaTest::FillPattern(planes);
        ComPtr<HostVideoFrame> frame = FrameOver(planes);
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        const OrvaTest::Readback out = ReadImage(image.Get());
        // The 10-bit frame goes through this byte comparison too: without an HDR10 record its
        // image is still expected as 8-bit BGRA.
        EXPECT_LE(OrvaTest::MaxDifference(out.bytes, OrvaTest::PaintedReference(planes, 48, 20)), kTolerance);
    }
}

TEST_F(ProcesserConversion, Hdr10FramesGiveTenBitImagesWithTheirRecord) {
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P10LE, 32, 16));
    OrvaTest::FillPattern(planes);
    ComPtr<HostVideoFrame> frame = FrameOver(planes);
    Hdr10MetaData metaData = {};
    metaData.valid = 1;
    metaData.redX = 34000;
    metaData.maxMasteringLuminance = 10000000;
    metaData.maxCLL = 1000;
    // The record has to be on the frame before Convert, since it is what asks for the 10-bit
    // image; the BGRA test below gets the same image format from 8-bit pixels by setting `valid`
    // alone.
    frame->SetHdr10MetaData(metaData);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    const Hdr10MetaData carried = image->GetHDR10MetaData();
    // Compares the whole structure, so the fields left at zero must arrive as zero as well.
    EXPECT_EQ(std::memcmp(&carried, &metaData, sizeof(metaData)), 0);

    const OrvaTest::Readback out = ReadImage(image.Get());
    ASSERT_EQ(out.format, DXGI_FORMAT_R10G10B10A2_UNORM);
    const std::vector<OrvaTest::Rgb> reference = OrvaTest::PaintedReference(planes, 32, 16);
    double worst = 0.0;
    for (UINT y = 0; y < out.height; ++y) {
        for (UINT x = 0; x < out.width; ++x) {
            const OrvaTest::Rgba got = OrvaTest::DecodeR10G10B10A2(out.Pixel32(x, y));
            // The reference is stored row by row with the paint width of 32 as its stride, so
            // pixel (5, 2) is entry 69. The 32 must stay equal to the width given to
            // PaintedReference.
            const OrvaTest::Rgb& expected = reference[y * 32 + x];
            // The reference is in 0..255 and not clamped, while the decoded pixel is in 0..1.
            // Without the clamp, colours outside the RGB range would count as differences although
            // no image can store them.
            auto clamp = [](double v) { return std::min(std::max(v / 255.0, 0.0), 1.0); };
            worst = std::max({worst, std::fabs(got.r - clamp(expected.r)), std::fabs(got.g - clamp(expected.g)),
                              std::fabs(got.b - clamp(expected.b))});
        }
    }
    // The tolerance is the one of the 8-bit tests brought to 0..1: 3/255 is about 0.0118, or 12
    // steps of a 10-bit channel.
    EXPECT_LT(worst, kTolerance / 255.0);
}

// --- BGRA --------------------------------------------------------------------------------

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

uint32_t BgraPattern(int32_t x, int32_t y) { return 0xFF000000u | (uint32_t(y * 5) << 16) | (uint32_t(x * 3) << 8) | 0x5Au; }

struct BgraCase {
    const char* name;
    int32_t width, height;  // of the frame
    int32_t pitch;          // bytes; negative: bottom-up
};

TEST_F(ProcesserConversion, BgraFramesAreCopiedRowForRow) {
    const int32_t imageWidth = 40, imageHeight = 24;
    const BgraCase cases[] = {
        {"pitch of the image", 40, 24, 160},
        {"longer rows", 40, 24, 200},
        {"bottom-up", 40, 24, -160},
        {"bottom-up, longer rows", 40, 24, -176},
        {"shorter frame", 40, 10, 160},
        {"wider frame", 52, 24, 208},
        {"narrower frame", 30, 24, 120},
    };
    for (const BgraCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new converter each time: its staging copy keeps rows between frames.
        ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, imageWidth, imageHeight), 0);
        const size_t pitch = static_cast<size_t>(std::abs(c.pitch));
        // The frame's memory ends with its last row's last pixel.
        OrvaTest::GuardedBuffer memory((c.height - 1) * pitch + c.width * 4);
        std::memset(memory.Data(), 0xEE, memory.Size());
        // Row r at increasing addresses holds picture row r (top-down) or
        // height - 1 - r (bottom-up, data pointing at the top row).
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t x = 0; x < c.width; ++x) {
                const uint32_t value = BgraPattern(x, c.pitch < 0 ? c.height - 1 - row : row);
                std::memcpy(memory.Data() + row * pitch + x * 4, &value, 4);
            }
        AVFrame record = {};
        record.format = AV_FRAME_FORMAT_BGRA;
        record.width = c.width;
        record.height = c.height;
        record.linesize[0] = c.pitch;
        record.data[0] = c.pitch < 0 ? memory.Data() + (c.height - 1) * pitch : memory.Data();
        ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(record));
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        const OrvaTest::Readback out = ReadImage(image.Get());
        ASSERT_FALSE(out.Empty());
        // data[0] is the image's first row either way; what the frame does
        // not cover is opaque black.
        for (int32_t y = 0; y < imageHeight; ++y) {
            for (int32_t x = 0; x < imageWidth; ++x) {
                const bool covered = y < c.height && x < c.width;
                const uint32_t expected = covered ? BgraPattern(x, y) : kOpaqueBlack;
                ASSERT_EQ(out.Pixel32(x, y), expected) << x << ", " << y;
            }
        }
    }
}

TEST_F(ProcesserConversion, ASmallerBgraFrameLeavesBlackWhereTheEarlierFrameWas) {
    // One converter: a full 64 x 32 frame of white, then a 32 x 16 one, top
    // down or bottom up, in an 8-bit or (with HDR10 metadata) a 10-bit image.
    const struct {
        const char* name;
        bool bottomUp, tenBit;
    } cases[] = {{"top-down", false, false}, {"bottom-up", true, false}, {"10-bit", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 64, 32), 0);
        Hdr10MetaData metaData = {};
        metaData.valid = c.tenBit ? 1 : 0;
        ComPtr<HostVideoFrame> large =
            ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_BGRA, 64, 32));
        for (int32_t y = 0; y < 32; ++y) std::memset(large->Plane(0) + y * large->Pitch(0), 0xFF, 64 * 4);
        large->SetHdr10MetaData(metaData);
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(large.Get(), &image), 0);

        std::vector<uint8_t> memory(16 * 32 * 4);
        for (int32_t row = 0; row < 16; ++row)
            for (int32_t x = 0; x < 32; ++x) {
                const uint32_t value = BgraPattern(x, c.bottomUp ? 15 - row : row);
                std::memcpy(memory.data() + (row * 32 + x) * 4, &value, 4);
            }
        AVFrame record = {};
        record.format = AV_FRAME_FORMAT_BGRA;
        record.width = 32;
        record.height = 16;
        record.linesize[0] = c.bottomUp ? -128 : 128;
        record.data[0] = memory.data() + (c.bottomUp ? 15 * 128 : 0);
        ComPtr<HostVideoFrame> small = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(record));
        small->SetHdr10MetaData(metaData);
        ASSERT_EQ(Convert(small.Get(), &image), 0);
        const OrvaTest::Readback out = ReadImage(image.Get());
        ASSERT_EQ(out.width, 64u);
        ASSERT_EQ(out.height, 32u);
        auto colour = [&](int32_t x, int32_t y) {
            const uint32_t pixel = out.Pixel32(UINT(x), UINT(y));
            return c.tenBit ? OrvaTest::DecodeR10G10B10A2(pixel) : OrvaTest::DecodeB8G8R8A8(pixel);
        };
        // Within a step of the image's format: the 10-bit layout rounds.
        const double step = c.tenBit ? 1.0 / 1023 : 0.0;
        auto expectColour = [&](int32_t x, int32_t y, uint32_t bgra) {
            const OrvaTest::Rgba got = colour(x, y), want = OrvaTest::DecodeB8G8R8A8(bgra);
            EXPECT_NEAR(got.r, want.r, step) << x << ", " << y;
            EXPECT_NEAR(got.g, want.g, step) << x << ", " << y;
            EXPECT_NEAR(got.b, want.b, step) << x << ", " << y;
            EXPECT_NEAR(got.a, 1.0, 0.0) << x << ", " << y;
        };
        // The new frame's corners where they belong, its first row on top ...
        for (auto [x, y] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 15}, std::pair{31, 15}})
            expectColour(x, y, BgraPattern(x, y));
        // ... and black, not the earlier white, right of it, below it, in
        // the last column and the last row.
        for (int32_t y = 0; y < 32; ++y) {
            expectColour(32, y, kOpaqueBlack);
            expectColour(63, y, kOpaqueBlack);
        }
        for (int32_t x = 0; x < 64; ++x) {
            expectColour(x, 16, kOpaqueBlack);
            expectColour(x, 31, kOpaqueBlack);
        }
    }
}

TEST_F(ProcesserConversion, BgraFramesKeepTheirColoursInTenBitImages) {
    // A frame with HDR10 metadata gets a 10-bit image; its BGRA pixels are
    // stored in that image's layout, and the next 8-bit image gets bytes again.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 8, 4), 0);
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_BGRA, 8, 4));
    const uint32_t colours[4] = {0xFF000000u, 0xFFFFFFFFu, 0x80FF8000u, 0x4000FF33u};
    // Adding x and y shifts the colours by one pixel from row to row, so neighbours differ in both
    // directions. Rows are placed by the frame's own pitch, which need not be 8 * 4 bytes.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) std::memcpy(frame->Plane(0) + y * frame->Pitch(0) + x * 4, &colours[(x + y) % 4], 4);
    Hdr10MetaData metaData = {};
    metaData.valid = 1;
    frame->SetHdr10MetaData(metaData);
    // The order covers both changes of format, from 10-bit to 8-bit and back, on one converter.
    for (bool tenBit : {true, false, true}) {
        SCOPED_TRACE(tenBit);
        // An empty record has `valid` at 0 and so takes the frame back to an 8-bit image.
        frame->SetHdr10MetaData(tenBit ? metaData : Hdr10MetaData{});
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        const OrvaTest::Readback out = ReadImage(image.Get());
        ASSERT_EQ(out.format, tenBit ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const uint32_t colour = colours[(x + y) % 4];
                if (!tenBit) {
                    // Nothing is rescaled in an 8-bit image, so the pixel must match exactly,
                    // alpha included.
                    ASSERT_EQ(out.Pixel32(x, y), colour);
                    continue;
                }
                const OrvaTest::Rgba got = OrvaTest::DecodeR10G10B10A2(out.Pixel32(x, y));
                const OrvaTest::Rgba expected = OrvaTest::DecodeB8G8R8A8(colour);
                // Half a 10-bit step demands rounding to the nearest code. Green 0x80 is 128 *
                // 1023 / 255 = 513.506: code 514 is 0.494 steps away and passes, while a truncated
                // 513 is 0.506 away and fails.
                EXPECT_NEAR(got.r, expected.r, 0.5 / 1023) << x << ", " << y;
                EXPECT_NEAR(got.g, expected.g, 0.5 / 1023) << x << ", " << y;
                EXPECT_NEAR(got.b, expected.b, 0.5 / 1023) << x << ", " << y;
                // Two bits of alpha leave steps of 1/3, so rounding alone can be off by 1/6, about
                // 0.167. For 0x80 (0.502) the nearest value is 2/3, which is 0.165 away.
                EXPECT_NEAR(got.a, expected.a, 0.2) << x << ", " << y;
            }
        }
    }
}

// --- refused frames ---------------------------------------------------------------------

TEST_F(ProcesserConversion, RefusedFramesLeaveTheOutPointerAndTheProcesserReady) {
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    IImageFrame* const untouched = reinterpret_cast<IImageFrame*>(static_cast<uintptr_t>(0x5A5A5A50));

    // NV12 in system memory: no painter draws it.
    ComPtr<HostVideoFrame> nv12 = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 32, 16));
    nv12->Record().format = 23;
    IImageFrame* out = untouched;
    EXPECT_EQ(m_processer->ConvertToImageFrame(nv12.Get(), &out), ERR_FAILED);
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(Logged(L"Convert video frame failed: qr = -19543", 1));

    // A record without planes.
    ComPtr<HostVideoFrame> empty = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 32, 16));
    empty->Record().data[0] = nullptr;
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(m_processer->ConvertToImageFrame(empty.Get(), &out), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(Logged(L"Frame without picture data", 1));
    EXPECT_TRUE(Logged(L"Convert video frame failed: qr = -19003", 1));

    // The first texture cannot be made: a planar frame's image keeps its
    // planes, so that is a plane's texture, and the frame is refused the same.
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
    OrvaTest::FillPattern(planes);
    ComPtr<HostVideoFrame> good = FrameOver(planes);
    m_logging.Logger().ClearMessages();
    int32_t result = 0;
    OrvaTest::RefuseCall(D3D(), OrvaTest::Slots::Device::kCreateTexture2D, &OrvaTest::RefusingCreateTexture2D, 1,
                         [&] { result = m_processer->ConvertToImageFrame(good.Get(), &out); });
    EXPECT_EQ(result, ERR_CREATE_RESOURCE);
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(Logged(L"Convert video frame failed: qr = -19542", 1));

    // The next good frame converts.
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(good.Get(), &image), 0);
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, OrvaTest::PaintedReference(planes, 32, 16)), kTolerance);
}

// --- interlaced frames --------------------------------------------------------------------

TEST_F(ProcesserConversion, InterlacedFramesWithoutInverseTelecineAreDrawnAndMarked) {
    // Without a video device (refused here, whatever the platform has)
    // building the inverse telecine fails once, every interlaced frame is
    // drawn by the painter and marked.
    RefuseVideoServices();
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
    OrvaTest::FillPattern(planes);
    ComPtr<HostVideoFrame> frame = FrameOver(planes);
    frame->SetInterlaced(true, true);
    const std::wstring createFailed = L"D3D9InverseTelecineProcesser::Create failed: qr = 0xFFFFB3AA\r\n";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        m_logging.Logger().ClearMessages();
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        EXPECT_TRUE(NeedsDeinterlace(image.Get()));
        EXPECT_EQ(Logged(createFailed, 1), i == 0);
        EXPECT_EQ(Logged(L"Query ID3D11VideoDevice failed.", 1), i == 0);
        EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, OrvaTest::PaintedReference(planes, 32, 16)),
                  kTolerance);
    }

    // Progressive frames, and interlaced ones with deinterlacing off, are not marked.
    frame->SetInterlaced(false, false);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    EXPECT_FALSE(image->GetAttributes()->HasKey(ATTR_NEEDS_DEINTERLACE));
    m_processer->SetDeinterlace(0);
    frame->SetInterlaced(true, false);
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    EXPECT_FALSE(image->GetAttributes()->HasKey(ATTR_NEEDS_DEINTERLACE));
}

TEST_F(ProcesserConversion, InterlacedFramesReachTheProcessorWithTheirFieldOrder) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    // Without this capability the inverse telecine cannot be built and the frames would go to the
    // painter, as the fallback test below shows. It has to be set before the first Convert.
    video.processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16, 40, 24));
    OrvaTest::FillPattern(planes);
    ComPtr<HostVideoFrame> frame = FrameOver(planes);

    const bool orders[] = {true, false};
    for (bool topFirst : orders) {
        SCOPED_TRACE(topFirst);
        frame->SetInterlaced(true, topFirst);
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        // The processor has dealt with the fields already, so the image must not ask for
        // deinterlacing a second time.
        EXPECT_FALSE(image->GetAttributes()->HasKey(ATTR_NEEDS_DEINTERLACE));
        // Has to stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(video.VideoContext().blts.empty());
        const OrvaTest::RecordedBlt& blt = video.VideoContext().blts.back();
        EXPECT_EQ(blt.frameFormat, topFirst ? D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST
                                            : D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST);
        EXPECT_FALSE(blt.autoProcessing);
        EXPECT_EQ(blt.streamCount, 1u);
        EXPECT_EQ(blt.stream0.InputFrameOrField, 1u);

        // The processor was given the frame's planes repacked as NV12 (the
        // converter keeps that surface for the next frame).
        ASSERT_NE(blt.input, nullptr);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 32; ++x) ASSERT_EQ(blt.input->Luma(0, x, y), planes.Get(0, x, y)) << x << ", " << y;
        // NV12 chroma has half the luma size in both directions, 16 x 8 pairs for 32 x 16 pixels.
        // Component 0 of a pair comes from plane 1 and component 1 from plane 2.
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = 0; x < 16; ++x) {
                ASSERT_EQ(blt.input->Chroma(0, x, y, 0), planes.Get(1, x, y)) << x << ", " << y;
                ASSERT_EQ(blt.input->Chroma(0, x, y, 1), planes.Get(2, x, y)) << x << ", " << y;
            }
    }
    EXPECT_EQ(video.VideoContext().blts.size(), 2u);
    EXPECT_EQ(m_videoPatch->surfacesCreated, 2);  // one staging, one default surface for both frames
}

TEST_F(ProcesserConversion, InterlacedFramesFallBackToThePainterWhenTheProcessorFails) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    // No blend deinterlacing: the processer cannot be built.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
    OrvaTest::FillPattern(planes);
    ComPtr<HostVideoFrame> frame = FrameOver(planes);
    frame->SetInterlaced(true, true);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    EXPECT_TRUE(NeedsDeinterlace(image.Get()));
    EXPECT_TRUE(Logged(L"VideoProcessor unsupport InverseTelecine\r\n", 1));
    EXPECT_TRUE(Logged(L"D3D9InverseTelecineProcesser::Create failed: qr = 0xFFFFB43D\r\n", 1));
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, OrvaTest::PaintedReference(planes, 32, 16)), kTolerance);

    // With blend deinterlacing but a failing blit: drawn, marked, logged.
    video.processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    // Setting the type again is needed after the capability changes: the failed build is
    // remembered, and only a new converter tries once more.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    // Queued just before the conversion so that its blit is the one to fail. The processor exists
    // by then, so the log names Process and not Create.
    video.VideoContext().bltResults.push_back(E_FAIL);
    m_logging.Logger().ClearMessages();
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    EXPECT_TRUE(NeedsDeinterlace(image.Get()));
    EXPECT_TRUE(Logged(L"DX11InverseTelecineProcesser::Process failed: qr = 0xFFFFB43B\r\n", 1));
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, OrvaTest::PaintedReference(planes, 32, 16)), kTolerance);

    // Ten-bit and 4:2:2 frames are not repacked into 8-bit NV12: drawn and marked.
    const int32_t formats[] = {AV_FRAME_FORMAT_YUV420P10LE, AV_FRAME_FORMAT_YUV422P};
    for (int32_t format : formats) {
        GuardedPlanes other(Layout(format, 32, 16));
        OrvaTest::FillPattern(other);
        ComPtr<HostVideoFrame> otherFrame = FrameOver(other);
        otherFrame->SetInterlaced(true, true);
        // The count is taken before each conversion because earlier blits may already be recorded.
        // An unchanged count proves that the frame went to the painter without a blit being tried,
        // although the double still offers blend deinterlacing.
        const size_t blts = video.VideoContext().blts.size();
        ASSERT_EQ(Convert(otherFrame.Get(), &image), 0);
        EXPECT_TRUE(NeedsDeinterlace(image.Get()));
        EXPECT_EQ(video.VideoContext().blts.size(), blts);
        EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, OrvaTest::PaintedReference(other, 32, 16)),
                  kTolerance);
    }
}

// --- decoder frames of odd size ------------------------------------------------------------

// Luma of the odd frame's own area, with neighbours far apart in both
// directions; the decoder's padding beyond it is white.
uint16_t OddFrameLuma(UINT x, UINT y) { return uint16_t(16 + (x * 37 + y * 11) % 200); }

TEST_F(ProcesserConversion, OddSizedDecoderFramesShowTheirOwnAreaToTheLastColumnAndRow) {
    // 853 x 481 frames in 16-aligned decoder surfaces, through the video
    // processor and the pixel program, 8-bit and 10-bit.
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    const UINT width = 853, height = 481;
    const struct {
        const char* name;
        GUID subtype;
        DXGI_FORMAT format;
        bool shader;
    } cases[] = {{"NV12, video processor", MEDIASUBTYPE_NV12, DXGI_FORMAT_NV12, false},
                 {"NV12, pixel program", MEDIASUBTYPE_NV12, DXGI_FORMAT_NV12, true},
                 {"P010, video processor", MEDIASUBTYPE_P010, DXGI_FORMAT_P010, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_processer->SetShaderConversion(c.shader ? 1 : 0);
        ASSERT_EQ(SetType(c.subtype, int32_t(width), int32_t(height), BI_COMPRESSION_DXVA), 0);
        const CD3D11_TEXTURE2D_DESC desc(c.format, 864, 496, 1, 1, D3D11_BIND_DECODER);
        ComPtr<ID3D11Texture2D> texture;
        ASSERT_EQ(D3D()->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
        OrvaTest::PlanarSurfaceDouble* surface = OrvaTest::PlanarSurfaceDouble::From(texture.Get());
        ASSERT_NE(surface, nullptr);
        const int shift = c.format == DXGI_FORMAT_P010 ? 8 : 0;  // 10-bit codes in the upper bits: 4 x 8-bit, << 6
        surface->Fill(0, uint16_t(235 << shift), uint16_t(128 << shift), uint16_t(128 << shift));
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) surface->SetLuma(0, x, y, uint16_t(OddFrameLuma(x, y) << shift));
        surface->Changed(0);
        ComPtr<HostVideoFrame> frame =
            ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateTexture(texture.Get(), 0, int32_t(width), int32_t(height)));
        const size_t blts = video.VideoContext().blts.size();

        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        EXPECT_EQ(video.VideoContext().blts.size(), blts + (c.shader ? 0u : 1u));
        const OrvaTest::Readback out = ReadImage(image.Get());
        ASSERT_EQ(out.width, width);
        ASSERT_EQ(out.height, height);
        // Grey chroma: every channel is (Y - 16) / 219, studio range.
        int misses = 0;
        auto expectGrey = [&](UINT x, UINT y) {
            const double expected = std::min(255.0, std::max(0.0, (OddFrameLuma(x, y) - 16) * 255.0 / 219.0));
            for (int channel = 0; channel < 3; ++channel)
                if (std::fabs(out.At(x, y)[channel] - expected) > kTolerance && ++misses <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") channel " << channel << ": "
                                  << int(out.At(x, y)[channel]) << " instead of " << expected;
        };
        // The last column and the last row hold the frame's own samples,
        // not the padding, and so does every pixel before them.
        for (UINT y = 0; y < height; ++y) expectGrey(width - 1, y);
        for (UINT x = 0; x < width; ++x) expectGrey(x, height - 1);
        for (UINT y = 0; y < height; y += 3)
            for (UINT x = 0; x < width; x += 5) expectGrey(x, y);
        EXPECT_EQ(misses, 0);
        m_processer->SetShaderConversion(0);
    }
}

}  // namespace
