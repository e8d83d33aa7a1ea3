// Moving a source to another frame: a YUV4MPEG2 file by position, a pipe by
// skipping to the stream header its restarted producer sends; and the HDR10
// record every frame carries.
#include <gtest/gtest.h>

#include <string>

#include "demo/Y4mReader.h"
#include "demo/Y4mSource.h"
#include "frame/ComPtr.h"
#include "tests/demo/MemoryByteSource.h"
#include "tests/demo/StreamFile.h"

namespace OrvaDemo {
namespace {

using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostVideoFrame;

// 4 x 2 4:2:0: 12 bytes a frame, every byte of frame n is n.
std::string Frames(const char* header, int count, int first = 0) {
    std::string bytes = header ? std::string(header) + "\n" : std::string();
    // The bytes are letters counted from 'a', so first = 5 with count = 2 gives frames of 'f' and
    // 'g'. A frame takes 18 bytes in the stream: 6 for its FRAME line and 12 of picture.
    for (int n = first; n < first + count; ++n) bytes += "FRAME\n" + std::string(12, static_cast<char>('a' + n));
    return bytes;
}

// Returns 0 when no frame comes. That matches none of the letters, so a failed read shows up as a
// wrong byte in the caller's check.
uint8_t FirstLumaByte(Y4mSource& source, int64_t index) {
    HostVideoFrame* raw = nullptr;
    if (source.Read(index, &raw) != VideoSource::Result::Frame) return 0;
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(raw);
    return frame->Record().data[0][0];
}

TEST(SourceSeek, AFileMovesToAnyFrameAndKnowsItsLength) {
    StreamFile file(Frames("YUV4MPEG2 W4 H2 F30:1 C420jpeg", 5));
    Y4mSource source(file.Path());
    ASSERT_TRUE(source.Open()) << source.Error();
    EXPECT_TRUE(source.CanSeek());
    // The header doesn't state a length; the five frames have to be found from the file itself.
    EXPECT_EQ(source.Format().frameCount, 5);
    EXPECT_EQ(FirstLumaByte(source, 0), 'a');
    struct Move {
        int64_t to;
        char byte;
    } moves[] = {{3, 'd'}, {1, 'b'}, {4, 'e'}, {0, 'a'}};
    for (const Move& move : moves) {
        ASSERT_TRUE(source.Seek(move.to));
        EXPECT_EQ(FirstLumaByte(source, move.to), move.byte) << "frame " << move.to;
    }
    // One past the last frame is a valid target; only the read after it reports the end.
    ASSERT_TRUE(source.Seek(5));
    HostVideoFrame* raw = nullptr;
    EXPECT_EQ(source.Read(5, &raw), VideoSource::Result::End);
}

TEST(SourceSeek, ARestartedStreamIsFoundBehindWhatIsLeftOfTheOldOne) {
    // Frame 'a' whole, then frame 'b' cut off in the middle (the producer
    // was stopped), then the stream again from frame 'f'.
    std::string bytes = Frames("YUV4MPEG2 W4 H2 C420jpeg", 1) + "FRAME\nbbbbb" +
                        Frames("YUV4MPEG2 W4 H2 F30:1 C420mpeg2 XCOLORRANGE=LIMITED", 2, 5);
    // The second header differs in rate, siting and range, but its picture layout is the same,
    // which is all a restart has to keep.
    MemoryByteSource memory(bytes);
    Y4mReader reader(memory);
    ASSERT_TRUE(reader.ReadHeader()) << reader.Error();
    // One buffer holds the three planes back to back: 8 bytes of luma, then 2 and 2 of chroma,
    // hence the offsets 8 and 10.
    uint8_t planes[12] = {};
    PlaneTargets targets;
    targets.data[0] = planes;
    targets.data[1] = planes + 8;
    targets.data[2] = planes + 10;
    targets.pitch[0] = 4;
    targets.pitch[1] = targets.pitch[2] = 2;
    Y4mFrameInfo info;
    ASSERT_EQ(reader.ReadFrame(targets, &info), Y4mReader::Result::Frame);
    EXPECT_EQ(planes[0], 'a');
    // Has to get past 5 of the 12 bytes of frame 'b' and take in the new header too, so the next
    // ReadFrame starts at frame 'f'.
    ASSERT_TRUE(reader.SkipToNextStream()) << reader.Error();
    ASSERT_EQ(reader.ReadFrame(targets, &info), Y4mReader::Result::Frame) << reader.Error();
    EXPECT_EQ(planes[0], 'f');
    ASSERT_EQ(reader.ReadFrame(targets, &info), Y4mReader::Result::Frame) << reader.Error();
    // The last byte of the last plane, so the frame was read in step right to its end.
    EXPECT_EQ(planes[11], 'g');
    EXPECT_EQ(reader.ReadFrame(targets, &info), Y4mReader::Result::End);
}

TEST(SourceSeek, ARestartWithAnotherLayoutOrNoneIsAnError) {
    const struct {
        std::string rest;
        const char* reason;
    } cases[] = {
        {Frames("YUV4MPEG2 W8 H2 C420jpeg", 1), "the stream started again with another picture layout"},
        {Frames("YUV4MPEG2 W4 H2 C444", 1), "the stream started again with another picture layout"},
        {"FRAME\nbbbb", "the stream ended before it started again at the new position"},
    };
    for (const auto& c : cases) {
        // A count of 0 gives the header line alone; the rest of the case follows it directly.
        MemoryByteSource memory(Frames("YUV4MPEG2 W4 H2 C420jpeg", 0) + c.rest);
        Y4mReader reader(memory);
        ASSERT_TRUE(reader.ReadHeader());
        EXPECT_FALSE(reader.SkipToNextStream());
        EXPECT_EQ(reader.Error(), c.reason);
    }
}

TEST(SourceSeek, EveryFrameCarriesTheStreamsHdr10Record) {
    StreamFile file(Frames("YUV4MPEG2 W4 H2 C420jpeg", 2));
    Y4mSource source(file.Path());
    ASSERT_TRUE(source.Open()) << source.Error();
    OrvaMediaAPI::Hdr10MetaData record = {};
    record.valid = 1;
    record.redX = 34000;
    record.whitePointY = 16450;
    record.maxMasteringLuminance = 1000;
    record.minMasteringLuminance = 50;
    record.maxCLL = 1000;
    record.maxFALL = 400;
    // Set after Open and before the first Read, so both frames are made with the record in place.
    source.SetHdr10MetaData(record);
    for (int64_t index = 0; index < 2; ++index) {
        HostVideoFrame* raw = nullptr;
        ASSERT_EQ(source.Read(index, &raw), VideoSource::Result::Frame);
        ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(raw);
        // Zeroed for each frame, so the values checked can only come from that frame.
        OrvaMediaAPI::Hdr10MetaData got = {};
        frame->GetHDR10MetaData(&got);
        EXPECT_EQ(got.valid, 1);
        EXPECT_EQ(got.redX, 34000);
        EXPECT_EQ(got.whitePointY, 16450);
        EXPECT_EQ(got.maxMasteringLuminance, 1000u);
        EXPECT_EQ(got.minMasteringLuminance, 50u);
        EXPECT_EQ(got.maxCLL, 1000);
        EXPECT_EQ(got.maxFALL, 400);
    }
}

}  // namespace
}  // namespace OrvaDemo
