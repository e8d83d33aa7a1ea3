/*
 * Exercises Y4M parsing from a single header line up to whole frames, with the input held in
 * memory. Y4mHeader is tested on lines alone, then Y4mReader on complete streams, where ReadHeader
 * must succeed before ReadFrame is called until it returns End or Error. Frame builds the input
 * bytes and Planes receives the samples. Failures are recognised by the start of the error text,
 * so rewording a message in the parser breaks these tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MemoryByteSource.h"
#include "demo/Y4mHeader.h"
#include "demo/Y4mReader.h"
#include "demo/Y4mSource.h"

namespace OrvaDemo {
namespace {

TEST(Y4mHeader, ReadsSizeRateAspectInterlacingAndColourSpace) {
    Y4mStreamInfo info;
    std::string error;
    ASSERT_TRUE(Y4mHeader::ParseStream("YUV4MPEG2 W720 H576 F25:1 It A16:15 C420mpeg2 XYSCSS=420MPEG2", &info, &error))
        << error;
    EXPECT_EQ(info.width, 720);
    EXPECT_EQ(info.height, 576);
    EXPECT_EQ(info.rateNumerator, 25u);
    EXPECT_EQ(info.rateDenominator, 1u);
    EXPECT_EQ(info.pixelAspectNumerator, 16u);
    EXPECT_EQ(info.pixelAspectDenominator, 15u);
    EXPECT_EQ(info.interlacing, Y4mInterlacing::TopFieldFirst);
    EXPECT_EQ(info.layout, Y4mLayout::Yuv420);
    EXPECT_FALSE(info.fullRange);
}

TEST(Y4mHeader, DefaultsAreProgressive420At25FramesPerSecond) {
    Y4mStreamInfo info;
    std::string error;
    ASSERT_TRUE(Y4mHeader::ParseStream("YUV4MPEG2 W2 H2", &info, &error)) << error;
    EXPECT_EQ(info.rateNumerator, 25u);
    EXPECT_EQ(info.interlacing, Y4mInterlacing::Progressive);
    EXPECT_EQ(info.layout, Y4mLayout::Yuv420);
    // Zero stands for a pixel aspect that the stream did not give.
    EXPECT_EQ(info.pixelAspectNumerator, 0u);
    // Parses into the info already filled above. The unknown Z tag is passed over and does not
    // fail the header.
    ASSERT_TRUE(Y4mHeader::ParseStream("YUV4MPEG2 W2 H2 Ib XCOLORRANGE=FULL Zunknown", &info, &error)) << error;
    EXPECT_EQ(info.interlacing, Y4mInterlacing::BottomFieldFirst);
    EXPECT_TRUE(info.fullRange);
}

struct LayoutCase {
    const char* colourSpace;
    Y4mLayout layout;
    size_t frameBytes;  // for 5 x 3
};

// The odd size makes the rounding visible: chroma halves go up, so 4:2:0 needs 15 + 2 * 6 = 27
// bytes, where rounding down to 2 x 1 would give 19. At 10 bits a sample takes two bytes, hence
// 54.
TEST(Y4mHeader, MapsEachColourSpaceToItsPlaneLayout) {
    // 5 x 3: chroma of 4:2:0 is 3 x 2, of 4:2:2 3 x 3.
    const LayoutCase cases[] = {
        {"420jpeg", Y4mLayout::Yuv420, 15 + 2 * 6},  {"420paldv", Y4mLayout::Yuv420, 15 + 2 * 6},
        {"420mpeg2", Y4mLayout::Yuv420, 15 + 2 * 6}, {"422", Y4mLayout::Yuv422, 15 + 2 * 9},
        {"444", Y4mLayout::Yuv444, 15 * 3},          {"420p10", Y4mLayout::Yuv420p10, 2 * (15 + 2 * 6)},
    };
    for (const LayoutCase& c : cases) {
        Y4mStreamInfo info;
        std::string error;
        ASSERT_TRUE(Y4mHeader::ParseStream(std::string("YUV4MPEG2 W5 H3 C") + c.colourSpace, &info, &error)) << error;
        EXPECT_EQ(info.layout, c.layout) << c.colourSpace;
        EXPECT_EQ(info.FrameBytes(), c.frameBytes) << c.colourSpace;
        EXPECT_EQ(info.colourSpace, c.colourSpace);
    }
}

// The reason need only be the start of the message, so the H99999 row leaves out the allowed range
// that the W0 row spells out.
struct BadHeader {
    const char* line;
    const char* reason;
};

TEST(Y4mHeader, RefusesMalformedHeadersWithAReason) {
    const BadHeader cases[] = {
        {"YUV4MPEG W2 H2", "not a YUV4MPEG2 stream"},
        {"RIFF", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 H2", "the stream header gives no width (W)"},
        {"YUV4MPEG2 W2", "the stream header gives no height (H)"},
        {"YUV4MPEG2 W0 H2", "the stream header's width \"0\" is not a whole number from 1 to 16384"},
        {"YUV4MPEG2 W2 H99999", "the stream header's height \"99999\""},
        {"YUV4MPEG2 W2x H2", "the stream header's width \"2x\""},
        {"YUV4MPEG2 W2 H2 F30", "the stream header's frame rate \"30\""},
        {"YUV4MPEG2 W2 H2 F30:0", "the stream header's frame rate"},
        {"YUV4MPEG2 W2 H2 A1:0", "the stream header's pixel aspect \"1:0\""},
        {"YUV4MPEG2 W2 H2 Ix", "the stream header's interlacing \"Ix\""},
        {"YUV4MPEG2 W2 H2 C411", "the colour space \"C411\" is not supported"},
        {"YUV4MPEG2 W2 H2 Cmono", "the colour space \"Cmono\" is not supported"},
    };
    for (const BadHeader& c : cases) {
        Y4mStreamInfo info;
        // A marker: a header that fails must leave the caller's info as it was, even where a valid
        // W2 came before the bad tag.
        info.width = 77;
        std::string error;
        EXPECT_FALSE(Y4mHeader::ParseStream(c.line, &info, &error)) << c.line;
        EXPECT_EQ(error.find(c.reason), 0u) << c.line << ": " << error;
        EXPECT_EQ(info.width, 77);
    }
}

TEST(Y4mHeader, FrameHeadersOfMixedStreamsGiveTheFieldOrder) {
    Y4mStreamInfo stream;
    stream.interlacing = Y4mInterlacing::Mixed;
    Y4mFrameInfo frame;
    std::string error;
    ASSERT_TRUE(Y4mHeader::ParseFrame("FRAME Itip", stream, &frame, &error));
    EXPECT_TRUE(frame.interlaced);
    EXPECT_TRUE(frame.topFieldFirst);
    ASSERT_TRUE(Y4mHeader::ParseFrame("FRAME Ibip", stream, &frame, &error));
    EXPECT_TRUE(frame.interlaced);
    EXPECT_FALSE(frame.topFieldFirst);
    ASSERT_TRUE(Y4mHeader::ParseFrame("FRAME I1pp", stream, &frame, &error));
    EXPECT_FALSE(frame.interlaced);
    stream.interlacing = Y4mInterlacing::BottomFieldFirst;
    ASSERT_TRUE(Y4mHeader::ParseFrame("FRAME", stream, &frame, &error));
    EXPECT_TRUE(frame.interlaced);
    EXPECT_FALSE(frame.topFieldFirst);
    EXPECT_FALSE(Y4mHeader::ParseFrame("FRAMES", stream, &frame, &error));
}

// Planes with pitches wider than the rows, filled with a marker first.
class Planes {
public:
    // Each row gets 3 spare bytes, so a 3 x 2 luma plane takes 6 * 2 = 12 bytes, and a reader that
    // ignored the pitch would overwrite the marker. targets points into this object's own vectors,
    // so a copied Planes would still write to the original.
    Planes(int width, int height, int chromaWidth, int chromaHeight) {
        const int widths[3] = {width, chromaWidth, chromaWidth}, heights[3] = {height, chromaHeight, chromaHeight};
        for (int i = 0; i < 3; ++i) {
            m_bytes[i].assign(static_cast<size_t>(widths[i] + 3) * heights[i], 0xEE);
            targets.data[i] = m_bytes[i].data();
            targets.pitch[i] = widths[i] + 3;
        }
    }
    uint8_t At(int plane, int x, int y) const {
        return m_bytes[plane][static_cast<size_t>(y) * targets.pitch[plane] + x];
    }
    PlaneTargets targets;

private:
    std::vector<uint8_t> m_bytes[3];
};

// Builds a header line followed by count bytes rising from first: Frame("FRAME", 'a', 10) is
// FRAME, a line feed and abcdefghij, 16 bytes together.
std::string Frame(const std::string& header, char first, size_t count) {
    std::string bytes = header + "\n";
    for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(first + i));
    return bytes;
}

TEST(Y4mReader, ReadsFramesRowByRowIntoThePlanesAndEndsCleanly) {
    // 3 x 2, 4:2:0: six luma bytes, 2 x 1 chroma per plane.
    MemoryByteSource source("YUV4MPEG2 W3 H2 F30:1 C420jpeg\n" + Frame("FRAME", 'a', 10) +
                            Frame("FRAME Ixyz", 'A', 10));
    Y4mReader reader(source);
    ASSERT_TRUE(reader.ReadHeader()) << reader.Error();
    Planes planes(3, 2, 2, 1);
    Y4mFrameInfo frame;
    ASSERT_EQ(reader.ReadFrame(planes.targets, &frame), Y4mReader::Result::Frame) << reader.Error();
    EXPECT_EQ(planes.At(0, 0, 0), 'a');
    EXPECT_EQ(planes.At(0, 2, 0), 'c');
    EXPECT_EQ(planes.At(0, 3, 0), 0xEE) << "the pitch's padding stays";
    EXPECT_EQ(planes.At(0, 0, 1), 'd');
    EXPECT_EQ(planes.At(1, 0, 0), 'g');
    EXPECT_EQ(planes.At(1, 1, 0), 'h');
    EXPECT_EQ(planes.At(2, 1, 0), 'j');
    ASSERT_EQ(reader.ReadFrame(planes.targets, &frame), Y4mReader::Result::Frame) << reader.Error();
    EXPECT_EQ(planes.At(0, 0, 0), 'A');
    // Input that stops exactly after a frame is End, not Error, and the count stays at 2.
    EXPECT_EQ(reader.ReadFrame(planes.targets, &frame), Y4mReader::Result::End);
    EXPECT_EQ(reader.FramesRead(), 2);
}

// framesBefore counts the frames read whole before the failure, which is 0 whenever the stream
// header fails.
struct BadStream {
    std::string bytes;
    bool headerFails;
    int64_t framesBefore;
    const char* reason;
};

TEST(Y4mReader, MalformedStreamsEndWithAReasonAndCountTheFramesBefore) {
    const std::string header = "YUV4MPEG2 W3 H2 C420jpeg\n";
    const std::string good = Frame("FRAME", 'a', 10);
    // Some rows fix which check wins. 5000 x characters are longer than a header may be, yet are
    // reported as a wrong signature, and 2000 F characters as a missing FRAME. In the truncated
    // row 12 of the frame's 16 bytes are kept: 6 go to FRAME and its line feed, which leaves 6 of
    // the 10 payload bytes.
    const BadStream cases[] = {
        {"", true, 0, "the stream is empty"},
        {"YUV4MPEG W3 H2\n", true, 0, "not a YUV4MPEG2 stream"},
        {std::string(5000, 'x'), true, 0, "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 W3 H2", true, 0, "the stream header has no end of line"},
        {"YUV4MPEG2 W3 H2 C411\n", true, 0, "the colour space \"C411\""},
        {header + good + good.substr(0, 12), false, 1, "frame 2 is truncated: 6 of 10 bytes"},
        {header + good + "FRAM", false, 1, "frame 2 does not start with \"FRAME\""},
        {header + good + "FRAME", false, 1, "frame 2 is truncated inside its header"},
        {header + good + Frame("PICTURE", 'a', 10), false, 1, "frame 2 does not start with \"FRAME\""},
        {header + std::string(2000, 'F'), false, 0, "frame 1 does not start with \"FRAME\""},
        {header + "FRAME " + std::string(2000, 'X'), false, 0, "frame 1 has a header longer than 1024 bytes"},
        {"YUV4MPEG2 " + std::string(5000, 'X'), true, 0, "the stream header is longer than 4096 bytes"},
    };
    for (const BadStream& c : cases) {
        MemoryByteSource source(c.bytes);
        Y4mReader reader(source);
        const bool header = reader.ReadHeader();
        EXPECT_EQ(header, !c.headerFails) << c.reason << ": " << reader.Error();
        if (header) {
            Planes planes(3, 2, 2, 1);
            Y4mFrameInfo frame;
            Y4mReader::Result result;
            // Overwrites the same planes each time, because just the outcome and the count matter
            // here.
            while ((result = reader.ReadFrame(planes.targets, &frame)) == Y4mReader::Result::Frame) {
            }
            EXPECT_EQ(result, Y4mReader::Result::Error) << c.reason;
        }
        EXPECT_EQ(reader.FramesRead(), c.framesBefore) << c.reason;
        EXPECT_EQ(reader.Error().find(c.reason), 0u) << reader.Error();
    }
}

TEST(Y4mSource, DisplayAspectFollowsThePixelAspect) {
    uint32_t n = 0, d = 0;
    // 720 * 16 to 576 * 15 is 11520 to 8640, which reduces by 2880 to 4 to 3.
    Y4mSource::DisplayAspect(720, 576, 16, 15, &n, &d);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(d, 3u);
    // 1440 * 4 to 1080 * 3 is 5760 to 3240, which reduces by 360 to 16 to 9.
    Y4mSource::DisplayAspect(1440, 1080, 4, 3, &n, &d);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(d, 9u);
    // n still holds 16 from the call before, so the zero expected next must have been written by
    // this call.
    Y4mSource::DisplayAspect(1920, 1080, 1, 1, &n, &d);
    EXPECT_EQ(n, 0u) << "square pixels need no aspect";
    Y4mSource::DisplayAspect(1920, 1080, 0, 0, &n, &d);
    EXPECT_EQ(n, 0u) << "unknown";
}

}  // namespace
}  // namespace OrvaDemo
