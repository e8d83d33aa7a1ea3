// The device-free rules of adapter naming and capability probing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IVideoDevice.h"
#include "device/AdapterIdentity.h"
#include "device/DecoderProfiles.h"
#include "device/HdrCapsRules.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

// Only the space character is stripped, and each end stops at the first other character. For "
// \tExample \t " one space goes from the front and the tab then stops the scan; one goes from the
// back and the tab before it stops that scan too, which leaves the inner space in place.
TEST(AdapterIdentity, TrimsOnlySpacesLeadingThenTrailing) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"  Example Adapter  ", L"Example Adapter"},
        {L"Example  Adapter", L"Example  Adapter"},  // inner spaces stay
        {L"\tExample\t", L"\tExample\t"},            // tabs stay
        {L" \tExample \t ", L"\tExample \t"},
        {L"NVIDIA GeForce GTX 470", L"NVIDIA GeForce GTX 470"},
        {L"   ", L""},
        {L"", L""},
        {L"x", L"x"},
        {L" x ", L"x"},
    };
    // A failing row is identified by the length of its input, for example 19 for the first row.
    for (const auto& c : cases) EXPECT_EQ(TrimSpaces(c.in), c.out) << "input [" << std::wstring(c.in).size() << "]";
}

// A listed id comes back unchanged and anything else becomes 0, so callers can treat the result
// both as the vendor and as a found flag. An input of 0 gives 0 as well and therefore counts as
// unknown.
TEST(AdapterIdentity, KnowsTheListedVendorsOnly) {
    const struct {
        uint32_t id;
        uint32_t found;
    } cases[] = {
        {0x1002, 0x1002}, {0x10DE, 0x10DE}, {0x1106, 0x1106}, {0x8086, 0x8086}, {0x5333, 0x5333},
        {0x4D4F4351, 0x4D4F4351}, {0x1234, 0}, {0x1414, 0}, {0, 0}, {0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FindKnownVendor(c.id), c.found) << std::hex << c.id;
}

// The order of the table is fixed as well as its content, because row i is compared with table
// entry i before the lookup is tried. Different GUIDs may share a name and a bit: five of them map
// to H264 and bit 1, so a device offering several still sets that bit once.
TEST(DecoderProfiles, TableListsEachProfileWithItsNameAndBit) {
    const struct {
        GUID profile;
        const wchar_t* name;
        uint32_t bit;
    } cases[] = {
        {{0x1B81BE68, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}}, L"H264", 1},
        {{0x1B81BE69, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}}, L"H264", 1},
        {{0xD5F04FF9, 0x3418, 0x45D8, {0x95, 0x61, 0x32, 0xA7, 0x6A, 0xAE, 0x2D, 0xDD}}, L"H264", 1},
        {{0x604F8E68, 0x4951, 0x4C54, {0x88, 0xFE, 0xAB, 0xD2, 0x5C, 0x15, 0xB3, 0xD6}}, L"H264", 1},
        {{0x4245F676, 0x2BBC, 0x4166, {0xA0, 0xBB, 0x54, 0xE7, 0xB8, 0x49, 0xC3, 0x80}}, L"H264", 1},
        {{0x5B11D51B, 0x2F4C, 0x4452, {0xBC, 0xC3, 0x09, 0xF2, 0xA1, 0x16, 0x0C, 0xC0}}, L"HEVC Main", 2},
        {{0x107AF0E0, 0xEF1A, 0x4D19, {0xAB, 0xA8, 0x67, 0xA1, 0x63, 0x07, 0x3D, 0x13}}, L"HEVC Main10", 4},
        {{0x463707F8, 0xA1D0, 0x4585, {0x87, 0x6D, 0x83, 0xAA, 0x6D, 0x60, 0xB8, 0x9E}}, L"VP9", 8},
        {{0xA4C749EF, 0x6ECF, 0x48AA, {0x84, 0x48, 0x50, 0xA7, 0xA1, 0x16, 0x5F, 0xF7}}, L"VP9 10bit", 16},
    };
    const DecoderProfileEntry* table = DecoderProfileTable();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_TRUE(IsEqualGUID(table[i].profile, cases[i].profile)) << i;
        const DecoderProfileEntry* found = FindDecoderProfile(cases[i].profile);
        // This has to be an assertion that stops the test, since the lines below dereference the
        // pointer.
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(std::wstring(found->name), cases[i].name);
        EXPECT_EQ(found->flag, cases[i].bit);
        // The longest name here, "HEVC Main10", has 11 characters, well within the limit of 19
        // that a new entry must also keep.
        EXPECT_LE(std::wstring(found->name).size(), 19u);
    }
    // The list ends with the zero GUID named "NULL", which is never a match.
    const DecoderProfileEntry& end = table[sizeof(cases) / sizeof(cases[0])];
    // With nine rows above, the terminator is expected at index 9. A profile added to the table
    // needs a row here at the same position, or this check lands on a real entry.
    EXPECT_TRUE(IsEqualGUID(end.profile, GUID{}));
    EXPECT_EQ(std::wstring(end.name), L"NULL");
    // The terminator's own GUID is all zero, so the search has to recognise the end before
    // comparing; otherwise a zero GUID would match and return the "NULL" entry.
    EXPECT_EQ(FindDecoderProfile(GUID{}), nullptr);
    // VP8 and AV1 are not listed.
    EXPECT_EQ(FindDecoderProfile({0x90B899EA, 0x3A62, 0x4705, {0x88, 0xB3, 0x8D, 0xF0, 0x4B, 0x27, 0x44, 0xE7}}), nullptr);
    EXPECT_EQ(FindDecoderProfile({0xB8BE4CCB, 0xCF53, 0x46BA, {0x8D, 0x59, 0xD6, 0xB8, 0xA6, 0xDA, 0x5D, 0x2A}}), nullptr);
}

// The lines come out in a fixed order, and the two VP9 bits add none. The value 0x1F sets all five
// bits (1 + 2 + 4 + 8 + 16) yet gives three lines.
TEST(DecoderProfiles, SummaryLinesCoverH264AndBothHevcBitsInOrder) {
    using Lines = std::vector<std::wstring>;
    EXPECT_EQ(DecodingSummaryLines(0), Lines{});
    EXPECT_EQ(DecodingSummaryLines(DECODING_CAPS_VP9 | DECODING_CAPS_VP9_10BIT), Lines{});
    EXPECT_EQ(DecodingSummaryLines(DECODING_CAPS_HEVC_MAIN10), Lines{L"Support HEVC10 hardware decoding."});
    EXPECT_EQ(DecodingSummaryLines(0x1F), (Lines{L"Support H.264 hardware decoding.", L"Support HEVC hardware decoding.",
                                                 L"Support HEVC10 hardware decoding."}));
    EXPECT_EQ(DecodingSummaryLines(DECODING_CAPS_H264 | DECODING_CAPS_HEVC_MAIN10),
              (Lines{L"Support H.264 hardware decoding.", L"Support HEVC10 hardware decoding."}));
}

RECT Rect(LONG left, LONG top, LONG right, LONG bottom) { return RECT{left, top, right, bottom}; }

TEST(HdrCapsRules, OverlapIsTheIntersectionArea) {
    const struct {
        RECT a, b;
        // The last row is 200000 by 200000, or 40000000000, which does not fit in 32 bits, so the
        // multiplication itself must be done in 64 bits.
        int64_t area;
    } cases[] = {
        {Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), 10000},
        {Rect(50, 50, 150, 150), Rect(0, 0, 100, 100), 2500},
        {Rect(100, 0, 200, 100), Rect(0, 0, 100, 100), 0},  // touching edges: right is exclusive
        {Rect(300, 300, 400, 400), Rect(0, 0, 100, 100), 0},
        {Rect(-50, -50, 50, 50), Rect(0, 0, 1920, 1080), 2500},
        {Rect(0, 0, 0, 0), Rect(0, 0, 1920, 1080), 0},
        {Rect(-100000, -100000, 100000, 100000), Rect(-100000, -100000, 100000, 100000), 40000000000LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OverlapArea(c.a, c.b), c.area);
        EXPECT_EQ(OverlapArea(c.b, c.a), c.area);
    }
}

// The largest overlap wins, and a later output must be strictly better to replace an earlier one.
// That single rule also yields index 0 when nothing overlaps or the window is empty.
TEST(HdrCapsRules, ChoosesTheOutputShowingMostOfTheWindow) {
    const RECT left = Rect(0, 0, 1920, 1080);
    const RECT right = Rect(1920, 0, 3840, 1080);
    const RECT below = Rect(0, 1080, 1920, 2160);
    const struct {
        RECT window;
        std::vector<RECT> outputs;
        // An index into this row's outputs, or -1 when the list is empty. In the row that expects
        // 2, the window has 800 x 80 = 64000 pixels on the left output and 800 x 420 = 336000 on
        // the one below.
        int chosen;
    } cases[] = {
        {Rect(100, 100, 900, 700), {left, right}, 0},
        {Rect(1500, 100, 2500, 700), {left, right}, 1},   // 420 wide on the left, 580 on the right
        {Rect(1400, 100, 2440, 700), {left, right}, 0},   // 520 each: the earlier output keeps it
        {Rect(1400, 100, 2440, 700), {right, left}, 0},   // ... whichever that is
        {Rect(5000, 5000, 5100, 5100), {left, right}, 0},  // on no output: the first one
        {Rect(0, 0, 0, 0), {right, left, below}, 0},
        {Rect(100, 1000, 900, 1500), {left, right, below}, 2},
        {Rect(100, 100, 900, 700), {}, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseOutput(c.window, c.outputs), c.chosen);
}

TEST(HdrCapsRules, FormatSupportNeedsEveryRequiredBit) {
    // The masks add up to 0x8C020 and 0x4020. The second is contained in the first, so a value
    // that passes for RGB10A2 also passes for P010.
    EXPECT_EQ(RGB10A2_REQUIRED_SUPPORT, 0x20u | 0x4000u | 0x8000u | 0x80000u);
    EXPECT_EQ(P010_REQUIRED_SUPPORT, 0x20u | 0x4000u);
    const struct {
        uint32_t support;
        bool rgb10a2;
        bool p010;
    } cases[] = {
        {0x280F3F3, false, true},  // Wine's R10G10B10A2: everything but display
        {0x8C020, true, true},
        {0xFFFFFFFF, true, true},
        {0x8C000, false, false},   // no texture 2D
        {0x88020, false, false},   // no render target
        {0x84020, false, true},    // not blendable
        {0x0C020, false, true},    // no display
        {0x4020, false, true},
        {0, false, false},
    };
    // The test is "support & mask equals mask", not "is non-zero". For 0x280F3F3 the RGB10A2 mask
    // leaves 0xC020, which lacks 0x80000 and fails, while the P010 mask leaves the full 0x4020 and
    // passes.
    for (const auto& c : cases) {
        EXPECT_EQ(HasRequiredSupport(c.support, RGB10A2_REQUIRED_SUPPORT), c.rgb10a2) << std::hex << c.support;
        EXPECT_EQ(HasRequiredSupport(c.support, P010_REQUIRED_SUPPORT), c.p010) << std::hex << c.support;
    }
}

// Names are joined in a fixed order that is not the numeric order of the bits: 8 comes first, then
// 1, then 4. So 13 = 8 + 4 + 1 puts SupportedAndEnabled before Processor.
TEST(HdrCapsRules, SummaryNamesTheBitsThatAreSet) {
    EXPECT_EQ(HdrCapsSummary(8), L"HDR caps: Shader");
    EXPECT_EQ(HdrCapsSummary(9), L"HDR caps: Shader | SupportedAndEnabled");
    EXPECT_EQ(HdrCapsSummary(12), L"HDR caps: Shader | Processor");
    EXPECT_EQ(HdrCapsSummary(13), L"HDR caps: Shader | SupportedAndEnabled | Processor");
    EXPECT_EQ(HdrCapsSummary(8 | 2), L"HDR caps: Shader");  // bit 1 has no name
}

}  // namespace
