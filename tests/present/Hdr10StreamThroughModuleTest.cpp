// An HDR10 stream (BT.2020, ST 2084) declared in its media type, from
// decoded planes to the SDR window: the processer's 10-bit PQ picture is
// tone-mapped by the presenter, also for frames without a metadata record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ExtendedColorInfo.h"
#include "IVideoFrameProcesser.h"
#include "MediaTypeRecords.h"
#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "tests/present/ModuleHostFixture.h"
#include "tests/support/HdrReference.h"

using namespace OrvaMediaAPI;
using namespace PresenterTest;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaPlayer::Host::VideoFormatBlock;

namespace {

using Hdr10StreamThroughModule = ModuleHostFixture;

// 10-bit limited-range BT.2020 Y'CbCr to PQ-coded R'G'B' from the matrix
// definition (Kr 0.2627, Kb 0.0593), clamped to 0..1.
OrvaTest::Rgba Bt2020Pq(double y, double cb, double cr) {
    // Luma codes run from 64 to 940, 876 steps, and chroma codes from 64 to 960 around 512, 896
    // steps. The grey code 502, 512, 512 gives ey = 438 / 876 = 0.5 with no colour difference, so
    // r, g and b all come out at 0.5.
    const double kr = 0.2627, kb = 0.0593;
    const double ey = (y - 64.0) / 876.0, pb = (cb - 512.0) / 896.0, pr = (cr - 512.0) / 896.0;
    const double r = ey + 2.0 * (1.0 - kr) * pr;
    const double b = ey + 2.0 * (1.0 - kb) * pb;
    // Green is what remains of ey = kr * r + kg * g + kb * b, with kg = 1 - kr - kb = 0.678. It
    // needs red and blue unclamped, so clamping waits until the return.
    const double g = (ey - kr * r - kb * b) / (1.0 - kr - kb);
    auto c = [](double v) { return static_cast<float>(std::min(1.0, std::max(0.0, v))); };
    return {c(r), c(g), c(b), 1.0f};
}

TEST_F(Hdr10StreamThroughModule, PqFramesAreToneMappedOnAnSdrCanvas) {
    ComPtr<IVideoFrameProcesser> processer;
    ASSERT_EQ(OrvaTest::ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(),
                                                                  processer.GetAddressOf()),
              0);
    ExtendedColorInfo colour;
    colour.transferMatrix = TRANSFER_MATRIX_BT2020_10;
    colour.nominalRange = NOMINAL_RANGE_LIMITED;
    colour.chromaSiting = CHROMA_SITING_COSITED;
    colour.primaries = VIDEO_PRIMARIES_BT2020;
    colour.transferFunction = TRANSFER_FUNCTION_ST2084;
    const uint32_t flags = colour.ToControlFlags();
    auto type = ComPtr<HostMediaType>::Attach(HostMediaType::Create(MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 32, 16));
    // The flags must be in the format block before the type goes to the processer: the test sets
    // no colour fields on the frames themselves. Copying bytes to the field's offset asks no
    // alignment of the block.
    std::memcpy(type->FormatBlock().data() + offsetof(VIDEOINFOHEADER2, dwControlFlags), &flags, sizeof(flags));
    ASSERT_EQ(processer->SetSourceMediaType(type.Get()), 0);

    // Flat colours: a dim skin tone, a bright sky, mid grey (PQ 0.5, about
    // 92 cd/m2).
    struct Code {
        uint16_t y, cb, cr;
    };
    const Code codes[] = {{420, 470, 560}, {620, 600, 480}, {502, 512, 512}};
    for (const Code& c : codes) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.cb << " " << c.cr);
        auto frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P10LE, 32, 16));
        const AVFrame& record = frame->Record();
        for (int plane = 0; plane < 3; ++plane) {
            // 4:2:0 halves the chroma planes both ways, 16 by 8 against 32 by 16. A sample takes
            // two bytes, and rows are stepped by linesize because they may be padded.
            const int rows = plane ? 8 : 16, samples = plane ? 16 : 32;
            const uint16_t code = plane == 0 ? c.y : (plane == 1 ? c.cb : c.cr);
            for (int row = 0; row < rows; ++row)
                for (int x = 0; x < samples; ++x)
                    std::memcpy(record.data[plane] + row * record.linesize[plane] + 2 * x, &code, 2);
        }
        ComPtr<IImageFrame> image;
        ASSERT_EQ(processer->ConvertToImageFrame(frame.Get(), image.GetAddressOf()), 0);
        EXPECT_EQ(image->GetHDR10MetaData().valid, 0) << "no record: the stream tag alone";
        auto source = Hand(image.Get());
        int32_t paint = 0;
        const OrvaTest::Capture shot = PaintOnce(&paint);
        // An empty capture has to end the test here, before a pixel is read from it.
        ASSERT_GT(shot.width, 0);
        EXPECT_EQ(paint, 0);

        const OrvaTest::Rgba sdr = OrvaTest::Hdr2SdrReference(Bt2020Pq(c.y, c.cb, c.cr));
        // The picture is one flat colour, so its middle pixel stands for all of it and keeps clear
        // of borders and scaled edges.
        const uint32_t got = shot.At(shot.width / 2, shot.height / 2);
        const double channels[3] = {sdr.r, sdr.g, sdr.b};
        for (int k = 0; k < 3; ++k) {
            // The pixel is 0xAARRGGBB, so k = 0, 1, 2 shifts by 16, 8 and 0 to reach red, green
            // and blue.
            const double value = ((got >> (16 - 8 * k)) & 0xFF);
            // 3/255: the 10-bit PQ picture between the two programs.
            EXPECT_NEAR(value, std::min(1.0, std::max(0.0, channels[k])) * 255.0, 3.0) << "channel " << k;
        }
    }
}

}  // namespace
