// FFmpegFrameRecord.h against Debian's libavutil headers (libavutil 57, whose
// AVFrame is not the record's layout): the record it fills has each field at
// the record's own offsets, formats are mapped by name or refused, and frames
// filled by hand (nothing of libavutil is linked) convert correctly through
// the module, 10-bit and interlaced ones included.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FFmpegFrameRecord.h"
#include "IVideoDevice.h"
#include "IVideoFrameProcesser.h"
#include "OrvaAttributeKeys.h"
#include "OrvaServiceIds.h"
#include "frame/ComPtr.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "host/objects/HostWindow.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VideoDeviceDouble.h"
#include "tests/support/VideoServicesPatch.h"

namespace {

using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaPlayer::Host::VideoFormatBlock;

// Reads a field by its byte offset and not by member name, so a member at the wrong place in the
// record's declaration shows up as a wrong value. T must have the field's own size, and offset +
// sizeof(T) must stay inside the record, as nothing here checks it. memcpy keeps the read free of
// alignment and aliasing rules.
template <class T>
T At(const OrvaMediaAPI::AVFrame& record, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof value);
    return value;
}

TEST(FFmpegFrameRecord, TheHostsFrameIsNotTheRecordsLayout) {
    // Otherwise the tests below would pass with any copy.
    EXPECT_EQ(LIBAVUTIL_VERSION_MAJOR, 57);
    EXPECT_NE(offsetof(::AVFrame, interlaced_frame), 252u);
    EXPECT_NE(offsetof(::AVFrame, top_field_first), 256u);
    // The format number differs as well: libavutil 57 has 62 here, so a number copied over without
    // mapping fails the check for 64 in the next test.
    EXPECT_NE(static_cast<int>(AV_PIX_FMT_YUV420P10LE), 64);
}

TEST(FFmpegFrameRecord, PutsEachFieldAtTheRecordsOffset) {
    uint8_t planes[3][16] = {};
    ::AVFrame frame = {};
    // Each plane gets its own pointer and its own pitch (-1000, -1001, -1002), so two planes
    // swapped by the copy cannot go unnoticed.
    for (int i = 0; i < 3; ++i) {
        frame.data[i] = planes[i];
        frame.linesize[i] = -(1000 + i);  // a bottom-up frame keeps its signs
    }
    frame.data[3] = planes[0];  // beyond the three planes: not the record's
    frame.width = 1918;
    frame.height = 1082;
    frame.format = AV_PIX_FMT_YUV420P10LE;
    frame.interlaced_frame = 1;
    frame.top_field_first = 1;

    OrvaMediaAPI::AVFrame record;
    // The pattern stands for stack garbage. A field the helper leaves alone would read back as
    // 0xA5 bytes, so the null expected at offset 24 has to be written by the call.
    std::memset(&record, 0xA5, sizeof record);
    ASSERT_EQ(OrvaMediaAPI::FillDecoderFrameRecord(&frame, &record), 0);
    // The record's layout, written out: data 0/8/16, linesize 64/68/72,
    // width 104, height 108, format 116, interlaced_frame 252, top_field_first 256.
    EXPECT_EQ(At<uint8_t*>(record, 0), planes[0]);
    EXPECT_EQ(At<uint8_t*>(record, 8), planes[1]);
    EXPECT_EQ(At<uint8_t*>(record, 16), planes[2]);
    EXPECT_EQ(At<uint8_t*>(record, 24), nullptr);
    EXPECT_EQ(At<int32_t>(record, 64), -1000);
    EXPECT_EQ(At<int32_t>(record, 68), -1001);
    EXPECT_EQ(At<int32_t>(record, 72), -1002);
    EXPECT_EQ(At<int32_t>(record, 104), 1918);
    EXPECT_EQ(At<int32_t>(record, 108), 1082);
    EXPECT_EQ(At<int32_t>(record, 116), 64);  // FFmpeg 4.x's YUV420P10LE
    EXPECT_EQ(At<int32_t>(record, 252), 1);
    EXPECT_EQ(At<int32_t>(record, 256), 1);

    // The record is filled again without being cleared, so both flags still hold 1 from the first
    // call and must be overwritten with 0, not just set when true.
    frame.top_field_first = 0;
    frame.interlaced_frame = 0;
    ASSERT_EQ(OrvaMediaAPI::FillDecoderFrameRecord(&frame, &record), 0);
    EXPECT_EQ(At<int32_t>(record, 252), 0);
    EXPECT_EQ(At<int32_t>(record, 256), 0);
    frame.interlaced_frame = 1;  // bottom field first
    ASSERT_EQ(OrvaMediaAPI::FillDecoderFrameRecord(&frame, &record), 0);
    EXPECT_EQ(At<int32_t>(record, 252), 1);
    EXPECT_EQ(At<int32_t>(record, 256), 0);
}

TEST(FFmpegFrameRecord, MapsFormatsByNameAndRefusesTheRest) {
    // The record's numbers (FFmpeg 4.x), written out.
    const struct {
        AVPixelFormat ffmpeg;
        int32_t record;  // -1: refused
    } cases[] = {
        {AV_PIX_FMT_YUV420P, 0},        {AV_PIX_FMT_YUV422P, 4},      {AV_PIX_FMT_YUV444P, 5},
        {AV_PIX_FMT_BGRA, 28},          {AV_PIX_FMT_YUV420P10LE, 64}, {AV_PIX_FMT_D3D11, 174},
        {AV_PIX_FMT_NONE, -1},          {AV_PIX_FMT_NV12, -1},        {AV_PIX_FMT_P010LE, -1},
        {AV_PIX_FMT_YUVJ420P, 12},      {AV_PIX_FMT_YUVJ422P, 13},    {AV_PIX_FMT_YUVJ444P, 14},
        {AV_PIX_FMT_YUV420P10BE, -1},   {AV_PIX_FMT_YUV422P10LE, -1},
        {AV_PIX_FMT_RGBA, -1},          {AV_PIX_FMT_D3D11VA_VLD, -1}, {AV_PIX_FMT_DXVA2_VLD, -1},
    };
    uint8_t plane[4] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ffmpeg);
        ::AVFrame frame = {};
        frame.data[0] = frame.data[1] = frame.data[2] = plane;
        frame.width = frame.height = 2;
        frame.format = c.ffmpeg;
        OrvaMediaAPI::AVFrame record;
        // Also needed for the refused formats: the -1, the null plane and the zero width checked
        // below must come from the call and not from a record that happened to be zero.
        std::memset(&record, 0xA5, sizeof record);
        const int32_t qr = OrvaMediaAPI::FillDecoderFrameRecord(&frame, &record);
        // Checked for refused formats too. Their format field has to be -1, because a merely
        // zeroed field would read as format 0, which is YUV420P in the table above.
        EXPECT_EQ(At<int32_t>(record, 116), c.record);
        if (c.record >= 0) {
            EXPECT_EQ(qr, 0);
            EXPECT_EQ(At<uint8_t*>(record, 0), plane);
        } else {
            // Nothing of the frame is passed on: a record handed over anyway has no planes.
            EXPECT_EQ(qr, OrvaMediaAPI::ERR_INVALID_ARGUMENT);
            EXPECT_EQ(At<uint8_t*>(record, 0), nullptr);
            EXPECT_EQ(At<int32_t>(record, 104), 0);
        }
    }
    OrvaMediaAPI::AVFrame record;
    // Without a source frame the record is still written: data[0] must be null, so a caller that
    // ignores the error hands on no planes. With a null record, below, the error code is the whole
    // answer.
    EXPECT_EQ(OrvaMediaAPI::FillDecoderFrameRecord(nullptr, &record), OrvaMediaAPI::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(record.data[0], nullptr);
    ::AVFrame frame = {};
    EXPECT_EQ(OrvaMediaAPI::FillDecoderFrameRecord(&frame, nullptr), OrvaMediaAPI::ERR_INVALID_ARGUMENT);
}

// A frame as a libavutil 57 decoder hands it over, built by hand: two flat
// colours side by side, planes padded past their width.
class HandMadeFrame {
public:
    struct Yuv {
        int y, u, v;  // 8-bit code values; 10-bit frames carry them times 4
    };

    // Lays out the three planes one after the other and then points the AVFrame at them. Width and
    // height should be even, because the chroma sizes come from integer halving.
    HandMadeFrame(AVPixelFormat format, int width, int height, Yuv left, Yuv right) {
        // These flags fit the four planar formats used below. Whatever is not YUV444P gets
        // half-width chroma, and just the two 4:2:0 formats get half-height chroma, so another
        // layout needs its own case here.
        const bool tenBit = format == AV_PIX_FMT_YUV420P10LE;
        const bool halfWidth = format != AV_PIX_FMT_YUV444P;
        const bool halfHeight = format == AV_PIX_FMT_YUV420P || tenBit;
        const int sample = tenBit ? 2 : 1;
        for (int i = 0; i < 3; ++i) {
            const int planeWidth = i == 0 || !halfWidth ? width : width / 2;
            const int rows = i == 0 || !halfHeight ? height : height / 2;
            // In bytes, with 32 bytes of padding per row. A 64-pixel-wide 10-bit frame gets 64 * 2
            // + 32 = 160 for luma and 32 * 2 + 32 = 96 for chroma, so a reader that takes the
            // width for the pitch goes wrong from the second row on.
            const int pitch = planeWidth * sample + 32;
            m_planes[i].assign(static_cast<size_t>(pitch) * rows, 0xEE);  // padding a painter must not show
            for (int row = 0; row < rows; ++row) {
                for (int x = 0; x < planeWidth; ++x) {
                    // The split follows the plane's own width: column 32 of 64 in luma, column 16
                    // of 32 in halved chroma. Both are the same place in the picture, so the
                    // colours meet at one edge.
                    const Yuv& colour = x < planeWidth / 2 ? left : right;
                    const int value = i == 0 ? colour.y : i == 1 ? colour.u : colour.v;
                    uint8_t* at = m_planes[i].data() + static_cast<size_t>(row) * pitch + x * sample;
                    if (tenBit) {
                        // Times 4 takes an 8-bit code to the 10-bit scale, in the low bits of a
                        // 16-bit word: luma 81 becomes 324 and chroma 240 becomes 960.
                        const uint16_t word = static_cast<uint16_t>(value * 4);
                        std::memcpy(at, &word, 2);
                    } else {
                        *at = static_cast<uint8_t>(value);
                    }
                }
            }
            // The frame borrows the vectors' storage. The object has to outlive each use of
            // Frame(), must not be copied, and its vectors must not be resized after this point.
            m_frame.data[i] = m_planes[i].data();
            m_frame.linesize[i] = pitch;
        }
        m_frame.width = width;
        m_frame.height = height;
        m_frame.format = format;
    }
    ::AVFrame& Frame() { return m_frame; }

private:
    ::AVFrame m_frame = {};
    std::vector<uint8_t> m_planes[3];
};

// BT.601 limited range, from the formula: R = 1.164 (Y - 16) + 1.596 (V - 128) and so on.
void ExpectColour(uint32_t bgra, HandMadeFrame::Yuv c) {
    // For the red used below (81, 90, 240), y = 1.164 * 65 = 75.7, u = -38 and v = 112. That gives
    // R = 75.7 + 178.8 = 254.4, G = 75.7 + 14.9 - 91.1 = -0.5 and B = 75.7 - 76.7 = -1.0.
    const double y = 1.164 * (c.y - 16), u = c.u - 128.0, v = c.v - 128.0;
    const double expected[3] = {y + 2.018 * u, y - 0.391 * u - 0.813 * v, y + 1.596 * v};  // B, G, R
    for (int channel = 0; channel < 3; ++channel) {
        // Saturated colours land slightly outside what a byte can hold, such as -1.0 for the red's
        // blue or 255.5 for the green's green, so the expectation is clipped as the output is.
        double e = expected[channel] < 0 ? 0 : expected[channel] > 255 ? 255 : expected[channel];
        const int got = static_cast<int>((bgra >> (8 * channel)) & 0xFF);
        EXPECT_NEAR(got, e, 3.0) << "channel " << channel << " (0 B, 1 G, 2 R)";
    }
}

// SetUp makes the device and the frame processer; a test then passes a hand-made frame through
// Convert and looks at the result with Read. GoogleTest skips the test body when an ASSERT in
// SetUp fails, so the tests need not check these pointers again.
class FFmpegFrameConversion : public testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 32;

    void SetUp() override {
        OrvaMediaAPI::VideoDeviceFactory* factory = OrvaTest::ModuleFactory();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->CreateVideoDevice(m_window.Handle64(), m_logging.Attributes(), m_device.GetAddressOf()), 0);
        ASSERT_EQ(factory->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(), m_processer.GetAddressOf()),
                  0);
        // The read-back works on the module's own Direct3D device, because a texture has to be
        // copied through the context of the device it belongs to.
        ASSERT_EQ(m_device->GetService(OrvaMediaAPI::VIDEO_DEVICE_SERVICE, IID_PPV_ARGS(m_d3d.GetAddressOf())), 0);
        m_d3d->GetImmediateContext(m_context.GetAddressOf());
        auto type = ComPtr<HostMediaType>::Attach(
            HostMediaType::Create(OrvaMediaAPI::MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, kWidth, kHeight));
        // Set once, as YV12, and left so for the 10-bit, 4:2:2 and 4:4:4 frames as well. What
        // tells those apart is the format number in the record, which is why a wrong mapping shows
        // as wrong colours.
        ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
    }

    // The helper's record of `frame`, converted by the module.
    int32_t Convert(const ::AVFrame& frame, ComPtr<OrvaMediaAPI::IImageFrame>* image) {
        OrvaMediaAPI::AVFrame record;
        const int32_t filled = OrvaMediaAPI::FillDecoderFrameRecord(&frame, &record);
        // A refused frame ends here and the module never sees it, so an error from Convert can
        // come from the helper or from the conversion.
        if (filled != 0) return filled;
        // The record carries pointers into the caller's planes, not pixels, so the caller's frame
        // must stay alive through the conversion.
        auto decoded = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(record));
        return m_processer->ConvertToImageFrame(decoded.Get(), image->GetAddressOf());
    }
    OrvaTest::Readback Read(OrvaMediaAPI::IImageFrame* image) {
        ComPtr<ID3D11Texture2D> texture;
        image->GetBuffer(IID_PPV_ARGS(texture.GetAddressOf()));
        return OrvaTest::ReadTexture(m_d3d.Get(), m_context.Get(), texture.Get());
    }

    // Members are destroyed in reverse order, so the log and the window, declared first, are still
    // there while the device and the processer go away.
    OrvaTest::HostLogging m_logging;
    OrvaPlayer::Host::HostWindow m_window{160, 90};
    // Video device doubles, when a test puts them in place: they outlive the module's objects.
    std::unique_ptr<OrvaTest::VideoDeviceDouble> m_video;
    // Holds a plain pointer to m_video, so it is declared after it and is taken down before it.
    std::unique_ptr<OrvaTest::VideoServicesPatch> m_videoPatch;
    ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
    ComPtr<OrvaMediaAPI::IVideoFrameProcesser> m_processer;
    ComPtr<ID3D11Device> m_d3d;
    ComPtr<ID3D11DeviceContext> m_context;
};

TEST_F(FFmpegFrameConversion, PlanarFramesShowTheirColours) {
    const HandMadeFrame::Yuv red = {81, 90, 240}, green = {145, 54, 34}, grey = {126, 128, 128};
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P}) {
        SCOPED_TRACE(format);
        HandMadeFrame made(format, kWidth, kHeight, red, green);
        ComPtr<OrvaMediaAPI::IImageFrame> image;
        ASSERT_EQ(Convert(made.Frame(), &image), 0);
        const OrvaTest::Readback out = Read(image.Get());
        ASSERT_EQ(out.width, static_cast<UINT>(kWidth));
        ASSERT_EQ(out.format, DXGI_FORMAT_B8G8R8A8_UNORM);
        // Rows 2, 16 and 29: a wrong pitch shifts each row further than the last, and a wrong
        // chroma height shows near the bottom. Columns 16 and 48 are the middles of the two
        // halves, clear of the edge where chroma may blend.
        for (int y : {2, kHeight / 2, kHeight - 3}) {
            ExpectColour(out.Pixel32(kWidth / 4, y), red);
            ExpectColour(out.Pixel32(kWidth * 3 / 4, y), green);
        }
        // With one colour throughout, the last pixel can differ from grey just by taking in
        // something from outside the picture. The padding byte 0xEE would show as luma 238 in
        // place of 126.
        HandMadeFrame flat(format, kWidth, kHeight, grey, grey);
        ASSERT_EQ(Convert(flat.Frame(), &image), 0);
        ExpectColour(Read(image.Get()).Pixel32(kWidth - 1, kHeight - 1), grey);  // no padding at the edge
    }
}

TEST_F(FFmpegFrameConversion, InterlacedFramesAreMarkedForDeinterlacing) {
    // Wine has no video processor: an interlaced frame is drawn as it is and
    // marked, a progressive one is not.
    m_processer->SetDeinterlace(1);
    const HandMadeFrame::Yuv red = {81, 90, 240};
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE}) {
        for (int interlaced : {0, 1}) {
            SCOPED_TRACE(testing::Message() << format << (interlaced ? " interlaced" : " progressive"));
            HandMadeFrame made(format, kWidth, kHeight, red, red);
            made.Frame().interlaced_frame = interlaced;
            // The flag follows interlaced, so this test covers top field first alone; the next one
            // tells the two orders apart.
            made.Frame().top_field_first = interlaced;
            ComPtr<OrvaMediaAPI::IImageFrame> image;
            ASSERT_EQ(Convert(made.Frame(), &image), 0);
            // Starts as false, so a progressive image may carry the attribute as false or not have
            // it at all.
            bool marked = false;
            image->GetAttributes()->GetBool(OrvaMediaAPI::ATTR_NEEDS_DEINTERLACE, &marked);
            EXPECT_EQ(marked, interlaced == 1);
            // Both fields hold the same red, so the expected pixel does not depend on how the
            // lines are combined.
            ExpectColour(Read(image.Get()).Pixel32(kWidth / 2, kHeight / 2), red);
        }
    }
}

TEST_F(FFmpegFrameConversion, TheFieldOrderReachesTheVideoProcessor) {
    // Order matters: the double exists and has its capabilities before the patch, which takes a
    // pointer to it, goes in. SetUp has already made the device and the processer by then, so the
    // patch has to work on objects that exist.
    m_video = std::make_unique<OrvaTest::VideoDeviceDouble>();
    m_video->processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    m_videoPatch = std::make_unique<OrvaTest::VideoServicesPatch>(m_video.get());
    // Without a working patch the conversions would not reach the double, and the checks on its
    // recorded blts would mean nothing.
    ASSERT_TRUE(m_videoPatch->Ready());
    OrvaTest::VideoContextDouble& context = m_video->VideoContext();
    m_processer->SetDeinterlace(1);
    const struct {
        int topFieldFirst;
        D3D11_VIDEO_FRAME_FORMAT expected;
    } cases[] = {{1, D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST},
                 {0, D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topFieldFirst);
        HandMadeFrame made(AV_PIX_FMT_YUV420P, kWidth, kHeight, {81, 90, 240}, {81, 90, 240});
        made.Frame().interlaced_frame = 1;
        made.Frame().top_field_first = c.topFieldFirst;
        // The list of blts grows across both cases. Requiring it to be longer than before makes
        // back() a blt of this conversion and not the previous one's, and keeps back() off an
        // empty list.
        const size_t before = context.blts.size();
        ComPtr<OrvaMediaAPI::IImageFrame> image;
        ASSERT_EQ(Convert(made.Frame(), &image), 0);
        ASSERT_GT(context.blts.size(), before);
        EXPECT_EQ(context.blts.back().frameFormat, c.expected);
    }
}

}  // namespace
