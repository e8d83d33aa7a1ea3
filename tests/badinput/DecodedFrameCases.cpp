// Random decoder frame records for ConvertToImageFrame: formats, sizes that
// differ from the stream's, pitches wider, narrower, zero or negative,
// missing planes, interlacing, 8- and 10-bit output. Every plane lives in
// read-only guarded memory holding exactly what the record describes (rows
// of the format's samples, `linesize` apart, the magnitude of a negative
// height as the row count), placed against an inaccessible page at its end
// or at its start, and every texture mapping the module writes is guarded
// the same way. The image must show exactly the luma the frame covers (with
// neutral chroma, so each pixel is grey from its luma sample) and video
// black elsewhere; BGRA frames are copied byte for byte (data[0] the top
// row), black elsewhere too.
//
// Broken promises of the host stay out of the loop (PreconditionDeathTest.cpp
// lists them with their death tests).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "DecoderFrameRecord.h"
#include "Hdr10MetaData.h"
#include "MediaTypeRecords.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "tests/badinput/BadInputHost.h"
#include "tests/badinput/CaseRun.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/GuardedMapping.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VideoServicesPatch.h"

namespace BadInput {
namespace {

using namespace OrvaMediaAPI;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaTest::GuardedBuffer;

constexpr int kCases = 2000;
constexpr int kFramesPerStream = 12;

const int32_t kFormats[] = {AV_FRAME_FORMAT_YUV420P, AV_FRAME_FORMAT_YUV420P, AV_FRAME_FORMAT_YUV422P,
                            AV_FRAME_FORMAT_YUV444P, AV_FRAME_FORMAT_YUV420P10LE, AV_FRAME_FORMAT_BGRA,
                            AV_FRAME_FORMAT_BGRA, 23 /* NV12 */, 1, -1, 200};

bool IsPlanar(int32_t format) {
    return format == AV_FRAME_FORMAT_YUV420P || format == AV_FRAME_FORMAT_YUV422P ||
           format == AV_FRAME_FORMAT_YUV444P || format == AV_FRAME_FORMAT_YUV420P10LE;
}

int64_t Magnitude(int32_t value) { return value < 0 ? -static_cast<int64_t>(value) : value; }

// One plane as the record describes it, in its own guarded memory.
struct Plane {
    std::unique_ptr<GuardedBuffer> memory;
    uint8_t* data = nullptr;  // the top row
    int32_t pitch = 0;
    int32_t rows = 0;
    size_t rowBytes = 0;
    // Byte at row r, offset b of the row (b < rowBytes), as the record places it.
    const uint8_t* At(int32_t r, size_t b) const { return data + static_cast<ptrdiff_t>(r) * pitch + b; }
};

struct Frame {
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int sampleBytes = 1;
    Plane planes[3];
    AVFrame record = {};
};

int32_t PickPitch(Random& random, size_t rowBytes, int sampleBytes) {
    int64_t pitch = static_cast<int64_t>(rowBytes);
    switch (random.Between(0, 9)) {
        case 0: case 1: case 2: break;
        case 3: case 4: pitch += random.Between(1, 64); break;
        case 5: pitch = (pitch + 63) / 64 * 64; break;
        case 6: pitch = rowBytes > 1 ? random.Between(1, static_cast<int32_t>(rowBytes) - 1) : 1; break;
        case 7: pitch = 0; break;
        default: pitch += random.Between(0, 3); break;
    }
    if (sampleBytes == 2) pitch &= ~int64_t{1};  // 16-bit samples stay aligned
    if (random.Percent(25)) pitch = -pitch;
    return static_cast<int32_t>(pitch);
}

void MakePlane(Random& random, Plane* plane, int32_t rows, size_t rowBytes, int sampleBytes, bool chroma) {
    plane->rows = rows;
    plane->rowBytes = rowBytes;
    plane->pitch = PickPitch(random, rowBytes, sampleBytes);
    const size_t step = static_cast<size_t>(Magnitude(plane->pitch));
    const size_t size = rows > 0 && rowBytes > 0 ? (static_cast<size_t>(rows) - 1) * step + rowBytes : 0;
    const auto edge = random.Percent(50) ? GuardedBuffer::Edge::End : GuardedBuffer::Edge::Start;
    plane->memory = std::make_unique<GuardedBuffer>(size, edge);
    uint8_t* bytes = plane->memory->Data();
    if (chroma) {
        // Neutral chroma wherever a sample starts, so a pixel's colour is its luma's.
        for (size_t i = 0; i < size; ++i) bytes[i] = sampleBytes == 2 ? (i % 2 ? 0x02 : 0x00) : 128;
    } else {
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(random.Next());
    }
    plane->memory->MakeReadOnly();
    plane->data = bytes + (plane->pitch < 0 && rows > 0 ? (static_cast<size_t>(rows) - 1) * step : 0);
}

void MakeFrame(Random& random, int32_t streamWidth, int32_t streamHeight, Frame* frame) {
    frame->format = random.Pick(kFormats);
    frame->width = random.Percent(60) ? streamWidth : random.Between(-4, streamWidth * 2 + 8);
    frame->height = random.Percent(60) ? streamHeight : random.Between(-streamHeight * 2 - 4, streamHeight * 2 + 4);
    if (random.Percent(10)) frame->height = -frame->height;
    const int32_t width = std::max(frame->width, 0);
    const int32_t rows = static_cast<int32_t>(Magnitude(frame->height));
    const int32_t format = frame->format;
    frame->sampleBytes = format == AV_FRAME_FORMAT_YUV420P10LE ? 2 : 1;
    const int planeCount = format == AV_FRAME_FORMAT_BGRA ? 1 : 3;
    const bool fullChromaWidth = format == AV_FRAME_FORMAT_YUV444P;
    const bool halfChromaRows = format != AV_FRAME_FORMAT_YUV422P && format != AV_FRAME_FORMAT_YUV444P;
    for (int i = 0; i < planeCount; ++i) {
        const bool chroma = i > 0;
        const int32_t samples = !chroma ? width : (fullChromaWidth ? width : (width + 1) / 2);
        const int32_t planeRows = chroma && halfChromaRows ? (rows + 1) / 2 : rows;
        const size_t rowBytes =
            static_cast<size_t>(samples) * (format == AV_FRAME_FORMAT_BGRA ? 4 : frame->sampleBytes);
        MakePlane(random, &frame->planes[i], planeRows, rowBytes, frame->sampleBytes, chroma);
        // Now and then a plane is missing altogether.
        if (random.Percent(i == 0 ? 3 : 5)) frame->planes[i].data = nullptr;
        frame->record.data[i] = frame->planes[i].data;
        frame->record.linesize[i] = frame->planes[i].pitch;
    }
    frame->record.width = frame->width;
    frame->record.height = frame->height;
    frame->record.format = format;
    frame->record.interlaced_frame = random.Percent(25) ? 1 : 0;
    frame->record.top_field_first = random.Percent(50) ? 1 : 0;
}

// 0..255 per channel of an image pixel (B8G8R8A8 or R10G10B10A2).
void Channels(const OrvaTest::Readback& image, UINT x, UINT y, double rgb[3]) {
    const uint32_t pixel = image.Pixel32(x, y);
    const OrvaTest::Rgba c = image.format == DXGI_FORMAT_R10G10B10A2_UNORM ? OrvaTest::DecodeR10G10B10A2(pixel)
                                                                           : OrvaTest::DecodeB8G8R8A8(pixel);
    rgb[0] = c.r * 255.0;
    rgb[1] = c.g * 255.0;
    rgb[2] = c.b * 255.0;
}

// Grey of YUV2RGBPS for luma `y` (0..1) with neutral chroma `c`, clamped, 0..255.
void Grey(double y, double c, double rgb[3]) {
    const double values[3] = {1.16438305 * y + 1.59602702 * c - 0.874202013,
                              1.16438305 * y - 0.391761988 * c - 0.812968016 * c + 0.531668007,
                              1.16438305 * y + 2.01723194 * c - 1.08563101};
    for (int i = 0; i < 3; ++i) rgb[i] = std::min(std::max(values[i], 0.0), 1.0) * 255.0;
}

class DecodedFrames : public BadInputHost {
protected:
    // No video processor, whatever the platform has: interlaced planar
    // frames go to the painter.
    void SetUp() override {
        BadInputHost::SetUp();
        m_refusal = std::make_unique<OrvaTest::VideoServicesPatch>(nullptr);
        ASSERT_TRUE(m_refusal->Ready());
    }
    void TearDown() override {
        BadInputHost::TearDown();
        m_refusal.reset();
    }

    OrvaTest::Readback Read(IImageFrame* image) {
        ComPtr<ID3D11Texture2D> texture;
        image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
        return OrvaTest::ReadTexture(m_d3d.Get(), m_context.Get(), texture.Get());
    }

    // The painter's picture: luma where the frame covers the image, black elsewhere.
    void ExpectPlanarPicture(const Frame& frame, const OrvaTest::Readback& image) {
        const Plane& luma = frame.planes[0];
        const bool wide = frame.sampleBytes == 2;
        size_t coveredBytes = luma.data ? std::min(luma.rowBytes, static_cast<size_t>(Magnitude(luma.pitch))) : 0;
        coveredBytes = std::min(coveredBytes, static_cast<size_t>(image.width) * frame.sampleBytes);
        const UINT coveredWidth = static_cast<UINT>(coveredBytes / frame.sampleBytes);
        const UINT coveredRows = luma.data ? std::min<UINT>(image.height, static_cast<UINT>(luma.rows)) : 0;
        const double neutral = wide ? (512.0 * 64.0) / 65535.0 : 128.0 / 255.0;
        for (UINT y = 0; y < image.height; ++y) {
            for (UINT x = 0; x < image.width; ++x) {
                double code = wide ? 4096.0 / 65535.0 : 16.0 / 255.0;
                if (x < coveredWidth && y < coveredRows) {
                    const uint8_t* sample = luma.At(static_cast<int32_t>(y), x * frame.sampleBytes);
                    if (wide) {
                        uint16_t value;
                        std::memcpy(&value, sample, 2);
                        code = static_cast<uint16_t>(value << 6) / 65535.0;
                    } else {
                        code = *sample / 255.0;
                    }
                }
                double expected[3], got[3];
                Grey(code, neutral, expected);
                Channels(image, x, y, got);
                for (int c = 0; c < 3; ++c)
                    if (std::fabs(got[c] - expected[c]) > 3.0) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << got[c]
                                      << ", expected " << expected[c] << " (luma covered " << coveredWidth << " x "
                                      << coveredRows << ")";
                        return;
                    }
            }
        }
    }

    // The BGRA copy: the covered rows (data[0] the top one, the next
    // linesize on) byte for byte, black elsewhere.
    void ExpectBgraPicture(const Frame& frame, const OrvaTest::Readback& image) {
        const Plane& plane = frame.planes[0];
        const size_t step = static_cast<size_t>(Magnitude(plane.pitch));
        const size_t rowBytes = std::min({step, plane.rowBytes, static_cast<size_t>(image.width) * 4});
        const UINT rows = std::min<UINT>(image.height, static_cast<UINT>(plane.rows));
        for (UINT y = 0; y < image.height; ++y) {
            for (UINT x = 0; x < image.width; ++x) {
                const bool covered = y < rows && x < rowBytes / 4;
                const uint8_t* source = covered ? plane.data + static_cast<ptrdiff_t>(y) * plane.pitch + 4 * x : nullptr;
                double got[3];
                Channels(image, x, y, got);
                const double expected[3] = {covered ? double(source[2]) : 0.0, covered ? double(source[1]) : 0.0,
                                            covered ? double(source[0]) : 0.0};
                for (int c = 0; c < 3; ++c)
                    if (std::fabs(got[c] - expected[c]) > 0.5) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << got[c]
                                      << ", expected " << expected[c];
                        return;
                    }
            }
        }
    }

    std::unique_ptr<OrvaTest::VideoServicesPatch> m_refusal;
};

TEST_F(DecodedFrames, ReadOnlyWhatTheRecordDescribes) {
    OrvaTest::GuardedMapping mapping(m_context.Get());
    CaseRun run("DecodedFrames", kCases);
    int32_t streamWidth = 0, streamHeight = 0;
    bool deinterlace = true;
    int stream = -1;
    run.Run([&](Random& random) {
        // A new stream every few frames, the same when a case is replayed alone.
        if (run.Index() / kFramesPerStream != stream) {
            stream = run.Index() / kFramesPerStream;
            Random shared = run.Shared(stream);
            streamWidth = shared.Between(1, 48);
            streamHeight = shared.Between(1, 40);
            deinterlace = shared.Percent(70);
            ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(
                HostMediaType::Create(MEDIASUBTYPE_YV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2, streamWidth,
                                      shared.Percent(30) ? -streamHeight : streamHeight));
            ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
            m_processer->SetDeinterlace(deinterlace ? 1 : 0);
            m_processer->SetShaderConversion(shared.Percent(50) ? 1 : 0);
        }
        Frame frame;
        MakeFrame(random, streamWidth, streamHeight, &frame);
        const bool tenBit = random.Percent(15);
        run.Describe(
            Text("stream %d x %d (deinterlace %d), frame format %d, %d x %d, planes %p/%d %p/%d %p/%d, "
                 "interlaced %d, %s output",
                 streamWidth, streamHeight, deinterlace, frame.format, frame.width, frame.height, frame.record.data[0],
                 frame.record.linesize[0], frame.record.data[1], frame.record.linesize[1], frame.record.data[2],
                 frame.record.linesize[2], frame.record.interlaced_frame, tenBit ? "10-bit" : "8-bit"));

        ComPtr<HostVideoFrame> host = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(frame.record));
        Hdr10MetaData metaData = {};
        metaData.valid = tenBit ? 1 : 0;
        host->SetHdr10MetaData(metaData);
        ForgetMessages();
        ComPtr<IImageFrame> image;
        const int32_t result = m_processer->ConvertToImageFrame(host.Get(), image.GetAddressOf());
        EXPECT_TRUE(mapping.FrontIntact());

        int32_t expected = 0;
        if (!frame.record.data[0])
            expected = ERR_INVALID_ARGUMENT;
        else if (frame.format != AV_FRAME_FORMAT_BGRA && !IsPlanar(frame.format))
            expected = ERR_FAILED;
        ASSERT_EQ(result, expected);
        if (expected == ERR_INVALID_ARGUMENT) {
            EXPECT_TRUE(Logged(L"Frame without picture data"));
        }
        run.Tally(expected < 0 ? "refused" : "converted");
        if (expected < 0) {
            EXPECT_TRUE(Logged(L"Convert video frame failed: qr = " + std::to_wstring(expected)));
            EXPECT_FALSE(image);
            return;
        }
        ASSERT_TRUE(image);
        const SIZE size = image->GetSize();
        EXPECT_EQ(size.cx, streamWidth);
        EXPECT_EQ(size.cy, streamHeight);
        const bool marked = image->GetAttributes()->HasKey(ATTR_NEEDS_DEINTERLACE);
        // Without a video processor interlaced planar frames are drawn by
        // the painter and marked for later deinterlacing.
        EXPECT_EQ(marked, IsPlanar(frame.format) && deinterlace && frame.record.interlaced_frame != 0);

        const OrvaTest::Readback picture = Read(image.Get());
        ASSERT_EQ(picture.format, tenBit ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM);
        if (frame.format == AV_FRAME_FORMAT_BGRA)
            ExpectBgraPicture(frame, picture);
        else
            ExpectPlanarPicture(frame, picture);
    });
    if (!run.Replaying()) {
        EXPECT_GT(run.Count("converted"), kCases / 2);
        EXPECT_GT(run.Count("refused"), kCases / 20);
    }
}

}  // namespace
}  // namespace BadInput
