// The colour description the player settles on: the viewer's options over
// the stream's tags over the guess by size, as media type flags and as the
// line the viewer reads.
#include <gtest/gtest.h>
#include <windows.h>

#include "demo/PlayerOptions.h"
#include "demo/StreamColour.h"
#include "demo/StreamMediaType.h"
#include "demo/Y4mHeader.h"
#include "frame/ComPtr.h"

namespace OrvaDemo {
namespace {

using M = ColourMatrix;
using R = ColourRange;
using C = ChromaSiting;
using T = ColourTransfer;

// Each row gives the viewer's tags, the stream's tags and the picture size, then the expected
// result. The size guess needs only one side past its limit: 1025 x 576 and 720 x 577 both give
// BT.709, while 1024 x 576 stays BT.601. Size alone doesn't lead to BT.2020, even at 3840 x 2160.
TEST(PlayerColour, OptionsOverTagsOverTheGuessBySize) {
    struct Case {
        // Fields left out of a row's braces count as unset. {M::Bt601} therefore overrides the
        // matrix only, and the stream's full range and left siting still come through.
        ColourTags options, stream;
        int width, height;
        M matrix;
        R range;
        C siting;
        // Follows the matrix alone: true when the options or the stream name one, false when it
        // was guessed, even if range and siting were both given.
        bool declared;
    } cases[] = {
        // Untagged: BT.709 only past 1024 x 576, limited range, centred chroma.
        {{}, {}, 1024, 576, M::Bt601, R::Limited, C::Center, false},
        {{}, {}, 1025, 576, M::Bt709, R::Limited, C::Center, false},
        {{}, {}, 720, 577, M::Bt709, R::Limited, C::Center, false},
        {{}, {}, 3840, 2160, M::Bt709, R::Limited, C::Center, false},
        // The stream's tags; a range alone leaves the matrix guessed.
        {{}, {M::Bt2020, R::Limited, C::TopLeft}, 3840, 2160, M::Bt2020, R::Limited, C::TopLeft, true},
        {{}, {M::Unset, R::Full, C::Left}, 320, 180, M::Bt601, R::Full, C::Left, false},
        // The viewer's options win field by field.
        {{M::Bt601}, {M::Bt709, R::Full, C::Left}, 1920, 1080, M::Bt601, R::Full, C::Left, true},
        {{M::Unset, R::Limited, C::Center}, {M::Bt709, R::Full, C::Left}, 1920, 1080, M::Bt709, R::Limited,
         C::Center, true},
        {{M::Bt709, R::Full}, {}, 320, 180, M::Bt709, R::Full, C::Center, true},
    };
    for (const Case& c : cases) {
        // The last argument says whether chroma is subsampled. With false the siting has no
        // meaning, and the line for the viewer says "chroma at every pixel" instead.
        const StreamColour colour = StreamColour::Choose(c.options, c.stream, c.width, c.height, true);
        SCOPED_TRACE(colour.Line() + " for " + std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(colour.matrix, c.matrix);
        EXPECT_EQ(colour.range, c.range);
        EXPECT_EQ(colour.siting, c.siting);
        EXPECT_EQ(colour.declared, c.declared);
        // No row sets a transfer, and BT.2020 by itself must not turn the picture into PQ.
        EXPECT_EQ(colour.transfer, T::Sdr);
    }
}

TEST(PlayerColour, ControlFlagsHoldEachFieldAtItsPlace) {
    // dwControlFlags: 0x80 present; siting bits 8-11, range 12-14, matrix
    // 15-17, lighting 18-21, primaries 22-26, transfer function 27-31, with
    // the DXVA / Media Foundation values.
    struct Case {
        // The colour is filled in directly, without Choose, so a failure here points at the
        // packing of the bits and not at the choice of the fields.
        StreamColour colour;
        // Primaries and transfer function have no tags of their own to check against: the
        // primaries follow the matrix, and the transfer function follows the matrix together with
        // SDR or PQ. BT.2020 thus gives 13 for SDR but 15 for PQ.
        uint32_t flags;
    } cases[] = {
        // left-sited 5, limited 2, BT.709 1, primaries BT.709 2, transfer 709 5
        {{M::Bt709, R::Limited, C::Left, T::Sdr}, 0x80u | 5u << 8 | 2u << 12 | 1u << 15 | 2u << 22 | 5u << 27},
        // centred 1, full 1, BT.601 2, SMPTE 170M 5, transfer 709 5
        {{M::Bt601, R::Full, C::Center, T::Sdr}, 0x80u | 1u << 8 | 1u << 12 | 2u << 15 | 5u << 22 | 5u << 27},
        // top-left 7, limited 2, BT.2020 4, primaries BT.2020 9, ST 2084 15
        {{M::Bt2020, R::Limited, C::TopLeft, T::Pq}, 0x80u | 7u << 8 | 2u << 12 | 4u << 15 | 9u << 22 | 15u << 27},
        // BT.2020 SDR: transfer function BT.2020 13
        {{M::Bt2020, R::Limited, C::Left, T::Sdr}, 0x80u | 5u << 8 | 2u << 12 | 4u << 15 | 9u << 22 | 13u << 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.Line());
        EXPECT_EQ(c.colour.ControlFlags(), c.flags);
    }
}

TEST(PlayerColour, TheViewerIsToldWhatIsUsedAndWhetherItWasDeclared) {
    // The expected strings are compared whole, so a change of wording in Line has to be made here
    // as well.
    StreamColour colour = StreamColour::Choose({}, {M::Bt709, R::Limited, C::Left}, 1920, 1080, true);
    EXPECT_EQ(colour.Line(), "colour: BT.709, limited range, chroma left-sited (declared)");
    colour = StreamColour::Choose({}, {}, 640, 480, true);
    EXPECT_EQ(colour.Line(), "colour: BT.601, limited range, chroma centred (guessed)");
    // The options set only the transfer; matrix, range and siting still come from the stream.
    // Unset has to be written out for the first three because the braces fill the fields in order.
    colour = StreamColour::Choose({M::Unset, R::Unset, C::Unset, T::Pq}, {M::Bt2020, R::Limited, C::TopLeft}, 3840,
                                  2160, true);
    EXPECT_EQ(colour.Line(), "colour: BT.2020 PQ (HDR10), limited range, chroma top-left-sited (declared)");
    EXPECT_TRUE(colour.IsHdr10());
    // The stream names matrix and range but no siting. As the matrix is known, the line still ends
    // in "declared".
    colour = StreamColour::Choose({}, {M::Bt601, R::Full}, 640, 480, false);
    EXPECT_EQ(colour.Line(), "colour: BT.601, full range, chroma at every pixel (declared)");
}

// A header fills in only what it states. Plain C420, a missing C tag and C420p10 leave the siting
// unset, so that a later choice can tell a stated value from a guessed one.
TEST(PlayerColour, YuvFourMpegTagsSetSitingAndRange) {
    struct Case {
        const char* header;
        C siting;
        R range;
    } cases[] = {
        {"YUV4MPEG2 W4 H4 C420jpeg", C::Center, R::Unset},
        {"YUV4MPEG2 W4 H4 C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED", C::Left, R::Limited},
        {"YUV4MPEG2 W4 H4 C420paldv XCOLORRANGE=FULL", C::TopLeft, R::Full},
        {"YUV4MPEG2 W4 H4 C420", C::Unset, R::Unset},
        {"YUV4MPEG2 W4 H4", C::Unset, R::Unset},
        {"YUV4MPEG2 W4 H4 C444 XCOLORRANGE=FULL", C::Unset, R::Full},
        {"YUV4MPEG2 W4 H4 C420p10 XYSCSS=420P10", C::Unset, R::Unset},
    };
    for (const Case& c : cases) {
        Y4mStreamInfo info;
        std::string error;
        ASSERT_TRUE(Y4mHeader::ParseStream(c.header, &info, &error)) << c.header << ": " << error;
        EXPECT_EQ(info.tags.siting, c.siting) << c.header;
        EXPECT_EQ(info.tags.range, c.range) << c.header;
        // None of these headers names a matrix, so it stays unset and is left to the options or to
        // the guess by size.
        EXPECT_EQ(info.tags.matrix, M::Unset) << c.header;
    }
}

TEST(PlayerColour, OptionsTakeTheColourAndTheHdr10Record) {
    PlayerOptions options;
    std::string error;
    // The twelve numbers are in the order of the checks below: x and y of red, green, blue and the
    // white point, then the highest and lowest mastering luminance, MaxCLL and MaxFALL. The name
    // with a space and a letter outside ASCII must arrive unchanged.
    ASSERT_TRUE(OptionParser::Parse({"--matrix", "2020", "--range", "full", "--chroma-location", "topleft",
                                     "--transfer", "pq", "--hdr10-metadata",
                                     "34000,16000,13250,34500,7500,3000,15635,16450,1000,50,1000,400", "--capture",
                                     "shot.PNG", "--duration", "12.5", "--name", "my clip é.mkv"},
                                    &options, &error))
        << error;
    EXPECT_EQ(options.colour.matrix, M::Bt2020);
    EXPECT_EQ(options.colour.range, R::Full);
    EXPECT_EQ(options.colour.siting, C::TopLeft);
    EXPECT_EQ(options.colour.transfer, T::Pq);
    const OrvaMediaAPI::Hdr10MetaData& m = options.hdr10MetaData;
    // Not one of the twelve numbers: the parser sets it to mark the record as given.
    EXPECT_EQ(m.valid, 1);
    EXPECT_EQ(m.redX, 34000);
    EXPECT_EQ(m.redY, 16000);
    EXPECT_EQ(m.greenX, 13250);
    EXPECT_EQ(m.greenY, 34500);
    EXPECT_EQ(m.blueX, 7500);
    EXPECT_EQ(m.blueY, 3000);
    EXPECT_EQ(m.whitePointX, 15635);
    EXPECT_EQ(m.whitePointY, 16450);
    EXPECT_EQ(m.maxMasteringLuminance, 1000u);
    EXPECT_EQ(m.minMasteringLuminance, 50u);
    EXPECT_EQ(m.maxCLL, 1000);
    EXPECT_EQ(m.maxFALL, 400);
    EXPECT_EQ(options.capturePath, "shot.PNG");
    EXPECT_DOUBLE_EQ(options.duration, 12.5);
    EXPECT_EQ(options.name, "my clip é.mkv");
    // The last of a repeated option wins: the viewer's come after play.sh's.
    ASSERT_TRUE(OptionParser::Parse({"--matrix", "709", "--matrix", "601"}, &options, &error)) << error;
    EXPECT_EQ(options.colour.matrix, M::Bt601);
    // The first call stored a full range in the same object. Finding it unset shows that a
    // successful Parse starts from the defaults and doesn't add to what the object held.
    EXPECT_EQ(options.colour.range, R::Unset);
}

TEST(PlayerColour, TheMediaTypeCarriesTheFlags) {
    StreamFormat format;
    format.width = 1920;
    format.height = 1080;
    format.avFormat = OrvaMediaAPI::AV_FRAME_FORMAT_YUV420P10LE;
    // Everything is declared by the stream, so the flags below don't depend on the guess by size.
    const StreamColour colour = StreamColour::Choose({}, {M::Bt709, R::Limited, C::Left}, 1920, 1080, true);
    OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Host::HostMediaType> type =
        OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Host::HostMediaType>::Attach(StreamMediaType::Create(format, colour));
    const auto* info = reinterpret_cast<const OrvaMediaAPI::VIDEOINFOHEADER2*>(type->GetAMMediaType()->pbFormat);
    // Worked out from the fields: 0x80 present, 5 << 8 = 0x500 left-sited, 2 << 12 = 0x2000
    // limited, 1 << 15 = 0x8000 BT.709, 2 << 22 = 0x800000 primaries and 5 << 27 = 0x28000000
    // transfer function. Lighting stays 0.
    EXPECT_EQ(info->dwControlFlags, 0x2880A580u);
}

}  // namespace
}  // namespace OrvaDemo
