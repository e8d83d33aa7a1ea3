/*
 * Checks the two things a stream hands on: the media type built from its StreamFormat, and the
 * frame records Y4mSource reads from a file. The media type is read back through the DirectShow
 * structures, so the expected numbers are those of VIDEOINFOHEADER2. For the source, small files
 * are written whose picture bytes count upwards, which lets a sample's value tell where in the
 * stream it came from.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "OrvaAttributeKeys.h"
#include "demo/StreamMediaType.h"
#include "demo/Y4mSource.h"
#include "tests/demo/StreamFile.h"
#include "frame/ComPtr.h"

namespace OrvaDemo {
namespace {

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;

TEST(StreamMediaType, CarriesSizeRateFieldOrderAndAspectAsTheProcesserReadsThem) {
    StreamFormat format;
    format.width = 720;
    format.height = 576;
    format.rateNumerator = 25;
    format.rateDenominator = 1;
    format.aspectNumerator = 4;
    format.aspectDenominator = 3;
    format.avFormat = AV_FRAME_FORMAT_YUV422P;
    format.interlaced = true;
    format.topFieldFirst = true;
    ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(StreamMediaType::Create(format));
    const AM_MEDIA_TYPE* record = type->GetAMMediaType();
    // The subtype is YV12 although the frames are 4:2:2, so it doesn't tell the layout by itself;
    // the bit count below does differ.
    EXPECT_TRUE(IsEqualGUID(record->subtype, MEDIASUBTYPE_YV12));
    EXPECT_TRUE(IsEqualGUID(record->formattype, FORMAT_VideoInfo2));
    ASSERT_GE(record->cbFormat, sizeof(VIDEOINFOHEADER2));
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(record->pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 720);
    EXPECT_EQ(info->bmiHeader.biHeight, 576);
    // Average bits a pixel for 8-bit 4:2:2: 8 of luma and 4 for each of the two chroma planes.
    EXPECT_EQ(info->bmiHeader.biBitCount, 16);
    // In units of 100 ns: 10,000,000 / 25 = 400,000.
    EXPECT_EQ(info->AvgTimePerFrame, 400000);
    // 0x1 marks interlaced content and 0x4 the first field as the top one.
    EXPECT_EQ(info->dwInterlaceFlags, 0x5u);
    EXPECT_EQ(info->dwPictAspectRatioX, 4u);
    EXPECT_EQ(info->dwPictAspectRatioY, 3u);
    uint32_t numerator = 0, denominator = 0;
    // The result is an HRESULT, where zero and above mean success.
    EXPECT_GE(type->GetUINT32(ATTR_ASPECT_NUMERATOR, &numerator), 0);
    EXPECT_GE(type->GetUINT32(ATTR_ASPECT_DENOMINATOR, &denominator), 0);
    EXPECT_EQ(numerator, 4u);
    EXPECT_EQ(denominator, 3u);
}

TEST(StreamMediaType, SquarePixelsNeedNoAspectKeys) {
    StreamFormat format;
    format.width = 320;
    format.height = 180;
    format.rateNumerator = 30000;
    format.rateDenominator = 1001;
    format.avFormat = AV_FRAME_FORMAT_YUV420P;
    ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(StreamMediaType::Create(format));
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type->GetAMMediaType()->pbFormat);
    // 10,000,000 x 1001 / 30000 = 333,666.67, rounded to the nearest unit and not cut off.
    EXPECT_EQ(info->AvgTimePerFrame, 333667);
    EXPECT_EQ(info->dwInterlaceFlags, 0u);
    // With no aspect in the format, the picture's own width takes its place.
    EXPECT_EQ(info->dwPictAspectRatioX, 320u);
    EXPECT_FALSE(type->HasKey(ATTR_ASPECT_NUMERATOR));
    EXPECT_FALSE(type->HasKey(ATTR_ASPECT_DENOMINATOR));
}

// A stream file of the test's own, removed afterwards.
struct SourceCase {
    const char* header;
    int32_t avFormat;
    // Bytes of all three planes together. 4:2:0 has 8 + 2 + 2 = 12, 4:2:2 has 8 + 4 + 4 = 16,
    // 4:4:4 has 24, and 10-bit 4:2:0 also has 24 because a sample takes two bytes.
    size_t frameBytes;  // for 4 x 2
    bool interlaced;
    bool topFieldFirst;
};

TEST(Y4mSource, GivesFrameRecordsOfTheStreamsLayoutAndFieldOrder) {
    const SourceCase cases[] = {
        {"YUV4MPEG2 W4 H2 C420paldv It", AV_FRAME_FORMAT_YUV420P, 8 + 2 * 2, true, true},
        {"YUV4MPEG2 W4 H2 C422 Ib", AV_FRAME_FORMAT_YUV422P, 8 + 2 * 4, true, false},
        {"YUV4MPEG2 W4 H2 C444 Ip", AV_FRAME_FORMAT_YUV444P, 8 * 3, false, false},
        {"YUV4MPEG2 W4 H2 C420p10", AV_FRAME_FORMAT_YUV420P10LE, 2 * (8 + 2 * 2), false, false},
    };
    for (const SourceCase& c : cases) {
        std::string bytes = std::string(c.header) + "\nFRAME\n";
        // Values run from 1 to at most 24, so each byte of the picture is distinct and none is 0.
        for (size_t i = 0; i < c.frameBytes; ++i) bytes.push_back(static_cast<char>(i + 1));
        // Declared before the source so that it is destroyed after it: the file is removed once
        // the source is gone. The name is the same in each round, so the old file must go before
        // the next is written.
        StreamFile file(bytes);
        Y4mSource source(file.Path());
        ASSERT_TRUE(source.Open()) << source.Error();
        EXPECT_EQ(source.Format().avFormat, c.avFormat) << c.header;
        EXPECT_EQ(source.Format().interlaced, c.interlaced) << c.header;
        HostVideoFrame* raw = nullptr;
        ASSERT_EQ(source.Read(0, &raw), VideoSource::Result::Frame) << source.Error();
        ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(raw);
        const AVFrame& record = frame->Record();
        EXPECT_EQ(record.format, c.avFormat) << c.header;
        EXPECT_EQ(record.width, 4);
        EXPECT_EQ(record.height, 2);
        EXPECT_EQ(record.interlaced_frame != 0, c.interlaced) << c.header;
        EXPECT_EQ(record.top_field_first != 0, c.topFieldFirst) << c.header;
        // The first luma row, then the first chroma sample of each plane.
        const size_t lumaRow = c.avFormat == AV_FRAME_FORMAT_YUV420P10LE ? 8 : 4;
        const size_t lumaBytes = lumaRow * 2;
        EXPECT_EQ(record.data[0][0], 1) << c.header;
        // The second row is found through linesize, since a row in memory may be wider than the
        // picture.
        EXPECT_EQ(record.data[0][record.linesize[0]], 1 + lumaRow) << c.header;
        EXPECT_EQ(record.data[1][0], 1 + lumaBytes) << c.header;
        // Half of the chroma bytes lie before the third plane. For 4:2:2 that is 1 + 8 + (16 - 8)
        // / 2 = 13, for 10-bit 4:2:0 it is 1 + 16 + (24 - 16) / 2 = 21.
        EXPECT_EQ(record.data[2][0], 1 + lumaBytes + (c.frameBytes - lumaBytes) / 2) << c.header;
        EXPECT_EQ(source.Read(1, &raw), VideoSource::Result::End);
    }
}

}  // namespace
}  // namespace OrvaDemo
