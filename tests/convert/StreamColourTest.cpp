// The colour a stream declares in its media type (dwControlFlags of
// VIDEOINFOHEADER2 / MPEG2VIDEOINFO) and FFmpeg's full-range formats,
// through the module's processer: flat patches against the matrix formulas
// of each standard, the crossing of a sharp chroma edge per siting, the
// colour space the video processor is given, and HDR10 pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ExtendedColorInfo.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "tests/convert/PainterFixture.h"
#include "tests/convert/PlanarReference.h"
#include "tests/convert/ProcesserFixture.h"
#include "tests/support/PlanarSurfaceDouble.h"

using namespace OrvaMediaAPI;
using OrvaTest::ComPtr;
using OrvaTest::GuardedPlanes;
using OrvaTest::HostMediaType;
using OrvaTest::HostVideoFrame;
using OrvaTest::Layout;
using OrvaTest::VideoFormatBlock;

namespace {

using StreamColour = OrvaTest::ProcesserFixture;

// Luma weights of each standard (BT.601, BT.709, SMPTE 240M, BT.2020).
struct Weights {
    // The green weight is not stored, since the three add up to 1: FromCodes works it out as 1 -
    // kr - kb, which for BT.601 is 1 - 0.299 - 0.114 = 0.587.
    double kr, kb;
};
constexpr Weights kBt601{0.299, 0.114};
constexpr Weights kBt709{0.2126, 0.0722};
constexpr Weights kSmpte240{0.212, 0.087};
constexpr Weights kBt2020{0.2627, 0.0593};

struct Rgb {
    // Values may fall below 0 or above 1 for codes outside the RGB cube, so whoever compares them
    // with a picture has to clamp them first, as PatchError does.
    double r, g, b;
};

// Y'CbCr codes of `bits` bits to R'G'B' in 0..1 (not clamped): the code
// ranges of BT.601/BT.709 (limited: 16-235 luma, 16-240 chroma, scaled by
// 2^(bits-8); full: 0..2^bits-1), then the definition Y' = Kr R' + Kg G' + Kb B',
// Cb = (B' - Y') / (2 (1 - Kb)), Cr = (R' - Y') / (2 (1 - Kr)).
Rgb FromCodes(double y, double cb, double cr, Weights w, bool full, int bits) {
    // The 8-bit limits are scaled by n, which is 1 for 8 bits and 4 for 10 bits, while the top
    // code is 255 or 1023. The top is not 255 * n (1020), so full range needs its own divisor.
    const double n = std::pow(2.0, bits - 8);
    const double top = std::pow(2.0, bits) - 1.0;
    // Limited 10-bit white gives (940 - 64) / 876 = 1.0 exactly. Codes above it, such as 1023,
    // give more than 1 and are left so here.
    const double ey = full ? y / top : (y - 16.0 * n) / (219.0 * n);
    // Neutral chroma is 128 * n in both ranges, so 512 for 10 bits; only the divisor changes with
    // the range. A grey patch therefore stays grey whichever range is declared.
    const double epb = full ? (cb - 128.0 * n) / top : (cb - 128.0 * n) / (224.0 * n);
    const double epr = full ? (cr - 128.0 * n) / top : (cr - 128.0 * n) / (224.0 * n);
    // Red and blue come straight from the Cr and Cb definitions solved for R' and B'. For the
    // codes 120, 100, 170 in limited BT.601, luma is 104/219 = 0.475 and Cr 42/224 = 0.1875, so
    // red is 0.475 + 1.402 * 0.1875 = 0.738, and blue is 0.475 - 1.772 * 0.125 = 0.253.
    const double r = ey + 2.0 * (1.0 - w.kr) * epr;
    const double b = ey + 2.0 * (1.0 - w.kb) * epb;
    // Green is what remains of luma once red and blue have taken their shares, so it must be
    // computed after both. In the same example it is (0.475 - 0.221 - 0.029) / 0.587 = 0.384.
    const double g = (ey - w.kr * r - w.kb * b) / (1.0 - w.kr - w.kb);
    return {r, g, b};
}

// A UNORM render target stores nothing outside 0..1, so the formula's result must be cut the same
// way before the two are compared.
double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// A media type of `block` whose dwControlFlags are `flags` (VideoInfo has
// none: the flags are left out).
ComPtr<HostMediaType> Declared(const GUID& subtype, int32_t width, int32_t height, uint32_t flags,
                               VideoFormatBlock block = VideoFormatBlock::VideoInfo2, uint32_t compression = 0) {
    ComPtr<HostMediaType> type =
        ComPtr<HostMediaType>::Attach(HostMediaType::Create(subtype, block, width, height, compression));
    // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so one offset serves both blocks. In a
    // VIDEOINFOHEADER the same offset, 64, falls on biCompression, so writing there would replace
    // the compression the caller asked for.
    if (block != VideoFormatBlock::VideoInfo)
        std::memcpy(type->FormatBlock().data() + offsetof(VIDEOINFOHEADER2, dwControlFlags), &flags, sizeof(flags));
    return type;
}

// Arguments left at 0 mean that the stream says nothing about that field. The result is taken to
// carry AMCONTROL_COLORINFO_PRESENT, because one case below masks that bit off to test its
// absence.
uint32_t Flags(uint32_t matrix, uint32_t range, uint32_t siting = 0, uint32_t transfer = 0, uint32_t primaries = 0) {
    ExtendedColorInfo info;
    info.transferMatrix = matrix;
    info.nominalRange = range;
    info.chromaSiting = siting;
    info.transferFunction = transfer;
    info.primaries = primaries;
    return info.ToControlFlags();
}

// Four flat patches side by side, each 8 luma columns (4 chroma columns of
// 4:2:0 and 4:2:2) wide: codes in 8 bits, times 4 plus 1 for 10-bit frames so
// the low bits count.
struct Code {
    // The codes are 16 bits wide because the same struct also holds 10-bit values such as 940 and
    // 1023, which are used as they stand and not passed through Scaled.
    uint16_t y, cb, cr;
};
// The first three patches are coloured, so a wrong matrix shifts their channels by different
// amounts. The last is neutral in 8 bits and reacts to luma scaling alone; in 10 bits its chroma
// becomes 513, one code off neutral.
constexpr Code kPatches[4] = {{120, 100, 170}, {160, 150, 80}, {60, 170, 120}, {200, 128, 128}};
// Four patches of this width fill 32 columns, the width of the frames that carry them. Another
// frame width would leave patches out or stretch the last one.
constexpr int32_t kPatchWidth = 8;

// A luma of 120 becomes 481 and the highest patch code, 200, becomes 801, so the results stay
// below the 10-bit top of 1023. FillPatches and PatchError both call this, which keeps the frame
// and the formula on the same codes.
uint16_t Scaled(uint16_t code, int bits) { return bits > 8 ? static_cast<uint16_t>(code * 4 + 1) : code; }

void FillPatches(GuardedPlanes& planes, int bits) {
    // 4:2:0 and 4:2:2 both halve the chroma columns, so one flag separates them from 4:4:4. The
    // vertical halving of 4:2:0 needs no handling, since a patch looks the same in every row.
    const bool fullChroma = planes.Samples(1) == planes.Samples(0);
    planes.Fill([&](int plane, int32_t x, int32_t) {
        // Chroma columns are turned into luma columns before the patch is looked up: chroma column
        // 5 of a 4:2:0 frame is luma column 10 and so belongs to patch 1.
        const int32_t lumaX = (plane == 0 || fullChroma) ? x : 2 * x;
        // The upper bound keeps the index inside the table for columns from 32 on, which then
        // repeat the last patch.
        const Code& c = kPatches[std::min(3, lumaX / kPatchWidth)];
        return Scaled(plane == 0 ? c.y : (plane == 1 ? c.cb : c.cr), bits);
    });
}

// Largest channel difference (in 0..255) between the patch centres of the
// image and the formula.
double PatchError(const OrvaTest::Readback& out, Weights w, bool full, int bits, std::string* detail) {
    // The search starts at 0 and takes only larger differences, so an exact match returns 0 and
    // leaves the detail text as the caller passed it.
    double worst = 0.0;
    for (int i = 0; i < 4; ++i) {
        const Code& c = kPatches[i];
        const Rgb e = FromCodes(Scaled(c.y, bits), Scaled(c.cb, bits), Scaled(c.cr, bits), w, full, bits);
        // The columns read are 4, 12, 20 and 28. Each is 4 luma columns, or 2 chroma samples, away
        // from its neighbours, so linear chroma filtering at the patch borders does not reach it.
        const UINT x = static_cast<UINT>(i * kPatchWidth + kPatchWidth / 2), y = out.height / 2;
        double got[3];
        // The 10-bit layout is decoded to fractions and brought to the 0..255 scale, so one
        // tolerance unit means the same for both image formats. Anything else is read as four
        // bytes per pixel, so a caller that expects a certain format has to check it itself.
        if (out.format == DXGI_FORMAT_R10G10B10A2_UNORM) {
            const OrvaTest::Rgba p = OrvaTest::DecodeR10G10B10A2(out.Pixel32(x, y));
            got[0] = p.r * 255.0, got[1] = p.g * 255.0, got[2] = p.b * 255.0;
        } else {
            const uint8_t* p = out.At(x, y);
            // B8G8R8A8 stores blue first, so the bytes are swapped to match the red, green, blue
            // order of the formula. Channel 0 in the failure text is therefore red.
            got[0] = p[2], got[1] = p[1], got[2] = p[0];
        }
        const double expected[3] = {Clamp01(e.r) * 255.0, Clamp01(e.g) * 255.0, Clamp01(e.b) * 255.0};
        for (int k = 0; k < 3; ++k) {
            const double d = std::fabs(got[k] - expected[k]);
            if (d > worst) {
                // The text follows the worst channel found so far, so a failing test reports the
                // largest difference and not the first one.
                worst = d;
                *detail = "patch " + std::to_string(i) + " channel " + std::to_string(k) + ": got " +
                          std::to_string(got[k]) + ", formula " + std::to_string(expected[k]);
            }
        }
    }
    return worst;
}

// The unit is one 8-bit output step. A limited 10-bit luma code is worth 255 / 876 = 0.29 of a
// step, so 1.2 is about four codes; an 8-bit code is worth 255 / 219 = 1.16, so 2.0 is less than
// two codes.
double Tolerance(int bits) { return bits > 8 ? 1.2 : 2.0; }

// The frame is built from the planes' own record, and callers keep the planes alive for as long as
// they convert the frame.
ComPtr<HostVideoFrame> FrameOver(const GuardedPlanes& planes) {
    return ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(planes.Record()));
}

// Level 2 is the warning level in these tests, next to 1 for failures and 3 for information. The
// count covers everything in the list, so a test that wants the warnings of one step must clear
// the log before it.
size_t Warnings(const std::vector<OrvaPlayer::Host::LoggedMessage>& messages) {
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                             [](const OrvaPlayer::Host::LoggedMessage& m) { return m.level == 2; }));
}

// --- system-memory frames -----------------------------------------------------------

TEST_F(StreamColour, FlatPatchesFollowTheDeclaredMatrixRangeAndBitDepth) {
    struct Standard {
        const char* name;
        uint32_t matrix;
        Weights weights;
    };
    // The two BT.2020 values share one set of weights, and both run with 8-bit and 10-bit frames.
    // The bit depth in the value's name must not affect the scaling, which follows the frame's
    // format.
    const Standard standards[] = {{"BT.601", TRANSFER_MATRIX_BT601, kBt601},
                                  {"BT.709", TRANSFER_MATRIX_BT709, kBt709},
                                  {"SMPTE 240M", TRANSFER_MATRIX_SMPTE240M, kSmpte240},
                                  {"BT.2020", TRANSFER_MATRIX_BT2020_10, kBt2020},
                                  {"BT.2020 (12-bit value)", TRANSFER_MATRIX_BT2020_12, kBt2020}};
    const int32_t formats[] = {AV_FRAME_FORMAT_YUV420P, AV_FRAME_FORMAT_YUV420P10LE, AV_FRAME_FORMAT_YUV444P,
                               AV_FRAME_FORMAT_YUV422P};
    for (const Standard& s : standards) {
        for (bool full : {false, true}) {
            for (int32_t format : formats) {
                const int bits = format == AV_FRAME_FORMAT_YUV420P10LE ? 10 : 8;
                SCOPED_TRACE(testing::Message() << s.name << (full ? " full" : " limited") << " format " << format);
                // The subtype stays YV12 for all frame formats, so layout and bit depth have to be
                // taken from the frame, while matrix and range come from this type.
                ComPtr<HostMediaType> type = Declared(MEDIASUBTYPE_YV12, 32, 16,
                                                      Flags(s.matrix, full ? NOMINAL_RANGE_FULL : NOMINAL_RANGE_LIMITED));
                // The same processer takes a new type in each round, so a matrix or range left
                // over from the previous round would show up as a patch error.
                ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
                GuardedPlanes planes(Layout(format, 32, 16));
                FillPatches(planes, bits);
                ComPtr<IImageFrame> image;
                ASSERT_EQ(Convert(FrameOver(planes).Get(), &image), 0);
                const OrvaTest::Readback out = ReadImage(image.Get());
                // Without a PQ transfer function 10-bit frames also give an 8-bit image.
                // PatchError would accept the 10-bit layout as well, so the format has to be
                // checked here.
                ASSERT_EQ(out.format, DXGI_FORMAT_B8G8R8A8_UNORM);
                std::string detail;
                EXPECT_LE(PatchError(out, s.weights, full, bits, &detail), Tolerance(bits)) << detail;
            }
        }
    }
    // The log is not cleared inside the loops, so this covers all the combinations at once: none
    // of the supported values may cause a warning.
    EXPECT_EQ(Warnings(m_logging.Logger().Messages()), 0u);
}

TEST_F(StreamColour, TenBitCodesAreScaledExactlyWhenNothingIsDeclared) {
    // Limited-range black and white of 10-bit frames, and the top code:
    // 940 is white in every channel, not 253, 255, 253.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 16, 8), 0);
    // Chroma is neutral at 512, so the three channels must be equal. Dividing by 1023 instead of
    // scaling by 4 would turn 512 into 127.6 on the 8-bit scale, not 128, and tint the greys.
    const Code codes[] = {{64, 512, 512}, {940, 512, 512}, {502, 512, 512}, {1023, 512, 512}};
    // Code 502 lies halfway, (502 - 64) / 876 = 0.5, which gives 127.5. Code 1023 gives 959 / 876
    // = 1.09 and must be cut to 255 without wrapping.
    const double expected[] = {0.0, 255.0, 255.0 * 438.0 / 876.0, 255.0};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(codes[i].y);
        GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P10LE, 16, 8));
        // The Cb code fills both chroma planes, which is right only because each entry has equal
        // Cb and Cr.
        planes.Fill([&](int plane, int32_t, int32_t) { return plane == 0 ? codes[i].y : codes[i].cb; });
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(FrameOver(planes).Get(), &image), 0);
        const OrvaTest::Readback out = ReadImage(image.Get());
        const uint8_t* p = out.At(8, 4);
        // An 8-bit channel cannot hold 127.5, so the midpoint is off by half a step even when the
        // conversion is exact; the tolerance leaves room for that.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[i], 1.2) << "channel " << k;
    }
}

TEST_F(StreamColour, TheMediaTypeIsReadFieldByFieldWithOneWarningPerUnknownValue) {
    struct Case {
        const char* name;
        VideoFormatBlock block;
        uint32_t flags;        // dwControlFlags (VideoInfo: biCompression instead)
        Weights weights;       // the matrix the frames must be converted with
        bool full;
        const wchar_t* warning;  // the one level-2 line, or null
    };
    const uint32_t bt709Full = Flags(TRANSFER_MATRIX_BT709, NOMINAL_RANGE_FULL);
    // Two rules run through the table. A field left at 0 takes its default silently, while an
    // unsupported value takes the default with one warning. Each field also falls back alone:
    // matrix 6 with full range gives BT.601 weights but keeps the full range.
    const Case cases[] = {
        {"colour bits without AMCONTROL_COLORINFO_PRESENT", VideoFormatBlock::VideoInfo2,
         bt709Full & ~AMCONTROL_COLORINFO_PRESENT, kBt601, false, nullptr},
        {"present, every field unknown", VideoFormatBlock::VideoInfo2, AMCONTROL_COLORINFO_PRESENT, kBt601, false, nullptr},
        {"matrix alone", VideoFormatBlock::VideoInfo2, Flags(TRANSFER_MATRIX_BT709, 0), kBt709, false, nullptr},
        {"range alone", VideoFormatBlock::VideoInfo2, Flags(0, NOMINAL_RANGE_FULL), kBt601, true, nullptr},
        {"explicit BT.601 limited", VideoFormatBlock::VideoInfo2, Flags(TRANSFER_MATRIX_BT601, NOMINAL_RANGE_LIMITED),
         kBt601, false, nullptr},
        {"MPEG2VIDEOINFO", VideoFormatBlock::Mpeg2Video, bt709Full, kBt709, true, nullptr},
        {"VIDEOINFOHEADER has no flags", VideoFormatBlock::VideoInfo, bt709Full, kBt601, false, nullptr},
        {"lighting, primaries and siting leave the matrix alone", VideoFormatBlock::VideoInfo2,
         Flags(TRANSFER_MATRIX_BT709, 0, CHROMA_SITING_MPEG1, TRANSFER_FUNCTION_709, VIDEO_PRIMARIES_BT709) |
             COLORINFO_LIGHTING.Put(VIDEO_LIGHTING_DIM),
         kBt709, false, nullptr},
        {"matrix 6", VideoFormatBlock::VideoInfo2, Flags(6, NOMINAL_RANGE_FULL), kBt601, true,
         L"Unsupported transfer matrix 6 in the media type: BT.601 used"},
        {"matrix 7", VideoFormatBlock::VideoInfo2, Flags(7, 0), kBt601, false,
         L"Unsupported transfer matrix 7 in the media type: BT.601 used"},
        {"range 48-208", VideoFormatBlock::VideoInfo2, Flags(TRANSFER_MATRIX_BT709, NOMINAL_RANGE_48_208), kBt709, false,
         L"Unsupported nominal range 3 in the media type: limited range used"},
        {"reserved range", VideoFormatBlock::VideoInfo2, Flags(0, 7), kBt601, false,
         L"Unsupported nominal range 7 in the media type: limited range used"},
        {"unknown transfer function", VideoFormatBlock::VideoInfo2, Flags(TRANSFER_MATRIX_BT709, 0, 0, 30), kBt709, false,
         L"Unsupported transfer function 30 in the media type: SDR used"},
        {"reserved primaries", VideoFormatBlock::VideoInfo2, Flags(0, NOMINAL_RANGE_FULL, 0, 0, 1), kBt601, true,
         L"Unsupported primaries 1 in the media type: the display's used"},
        {"unknown primaries", VideoFormatBlock::VideoInfo2, Flags(0, 0, 0, 0, 20), kBt601, false,
         L"Unsupported primaries 20 in the media type: the display's used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The VIDEOINFOHEADER case puts the flag bits into biCompression, which sits where
        // VIDEOINFOHEADER2 has dwControlFlags. A reader that ignored the format type would find
        // BT.709 full range there, and the patches would miss the expected BT.601 limited colours.
        ComPtr<HostMediaType> type = c.block == VideoFormatBlock::VideoInfo
                                         ? Declared(MEDIASUBTYPE_YV12, 32, 16, 0, c.block, c.flags)
                                         : Declared(MEDIASUBTYPE_YV12, 32, 16, c.flags, c.block);
        // Clearing has to come before the media type is set, since that call is what logs the
        // warning counted below.
        m_logging.Logger().ClearMessages();
        ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
        GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
        FillPatches(planes, 8);
        ComPtr<HostVideoFrame> frame = FrameOver(planes);
        // Two frames: the fallback is told at the media type, not per frame.
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        std::string detail;
        // The image read is that of the second frame, so the declared colour must still hold after
        // the first conversion.
        EXPECT_LE(PatchError(ReadImage(image.Get()), c.weights, c.full, 8, &detail), 2.0) << detail;
        const auto messages = m_logging.Logger().Messages();
        // The count and the text are checked separately: the count catches a second or repeated
        // warning, the text catches a warning about the wrong field.
        EXPECT_EQ(Warnings(messages), c.warning ? 1u : 0u);
        if (c.warning) EXPECT_TRUE(Logged(c.warning, 2));
    }
}

TEST_F(StreamColour, TheDeclaredColourOutlivesADeviceResetWithoutNewWarnings) {
    // Primaries 20 are unsupported and so cause one warning, while matrix and range are valid.
    // This lets one type show both that the colour is kept and that the warning is not repeated.
    ComPtr<HostMediaType> type = Declared(MEDIASUBTYPE_YV12, 32, 16, Flags(TRANSFER_MATRIX_BT709, NOMINAL_RANGE_FULL, 0, 0, 20));
    ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
    // The processer hears of the loss before the device is reset and of the reset after it. The
    // media type is not set again, so the colour used below must have been kept by the processer
    // itself.
    m_processer->OnDeviceLost();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_processer->OnDeviceReset();
    // An ASSERT inside a helper returns only from that helper. The wrapper ends this test too if
    // the new device could not be taken, before anything uses it.
    ASSERT_NO_FATAL_FAILURE(TakeDevice());
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
    FillPatches(planes, 8);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(FrameOver(planes).Get(), &image), 0);
    std::string detail;
    EXPECT_LE(PatchError(ReadImage(image.Get()), kBt709, true, 8, &detail), 2.0) << detail;
    // The log has not been cleared since the media type was set, so a second warning from the
    // reset or from the conversion would make this 2.
    EXPECT_EQ(Warnings(m_logging.Logger().Messages()), 1u) << "the unknown primaries, told once";
}

TEST_F(StreamColour, FfmpegFullRangeFormatsAreFullRangeWhateverTheTypeSays) {
    const int32_t formats[] = {AV_FRAME_FORMAT_YUVJ420P, AV_FRAME_FORMAT_YUVJ422P, AV_FRAME_FORMAT_YUVJ444P};
    struct Declaration {
        const char* name;
        uint32_t flags;
        Weights weights;
    };
    // The second entry contradicts the frame format outright. The frame decides the range, while
    // the matrix still comes from the type, as the BT.709 entry shows.
    const Declaration declarations[] = {{"nothing", 0, kBt601},
                                        {"limited range", Flags(0, NOMINAL_RANGE_LIMITED), kBt601},
                                        {"BT.709", Flags(TRANSFER_MATRIX_BT709, 0), kBt709}};
    for (const Declaration& d : declarations) {
        for (int32_t format : formats) {
            SCOPED_TRACE(testing::Message() << d.name << " format " << format);
            ComPtr<HostMediaType> type = Declared(MEDIASUBTYPE_YV12, 32, 16, d.flags);
            ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
            // The planes of each YUVJ format are laid out as its YUV twin's.
            const int32_t twin = format == AV_FRAME_FORMAT_YUVJ420P   ? AV_FRAME_FORMAT_YUV420P
                                 : format == AV_FRAME_FORMAT_YUVJ422P ? AV_FRAME_FORMAT_YUV422P
                                                                      : AV_FRAME_FORMAT_YUV444P;
            GuardedPlanes planes(Layout(twin, 32, 16));
            FillPatches(planes, 8);
            // Only the copied record gets the full-range format. The plane pointers and strides
            // stay those of the twin, so the samples are the same and just their meaning changes.
            AVFrame record = planes.Record();
            record.format = format;
            ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(record));
            ComPtr<IImageFrame> image;
            ASSERT_EQ(Convert(frame.Get(), &image), 0);
            std::string detail;
            // Full range is passed as a constant, whatever the type declares. Read as limited, the
            // grey patch at 200 would come out as 184 / 219 * 255 = 214 and fail.
            EXPECT_LE(PatchError(ReadImage(image.Get()), d.weights, true, 8, &detail), 2.0) << detail;
        }
    }
}

// Where the red channel crosses halfway between its two plateaus along a
// row (horizontal) or a column, in pixel-centre coordinates.
double Crossing(const OrvaTest::Readback& out, bool horizontal, UINT line) {
    const UINT count = horizontal ? out.width : out.height;
    auto red = [&](UINT i) { return static_cast<double>(horizontal ? out.At(i, line)[2] : out.At(line, i)[2]); };
    // The plateaus are read two pixels in from each end, away from the picture border. The middle
    // comes from the image itself, so the result does not depend on the matrix or on a small level
    // error.
    const double first = red(2), last = red(count - 3), middle = (first + last) / 2.0;
    for (UINT i = 1; i < count; ++i) {
        // A product of zero or less means that the two pixels lie on opposite sides of the middle
        // or that one is exactly on it. The second test skips equal neighbours, which would make
        // the interpolation divide by zero.
        if ((red(i - 1) - middle) * (red(i) - middle) <= 0.0 && red(i - 1) != red(i))
            return (i - 1) + (red(i - 1) - middle) / (red(i - 1) - red(i));
    }
    // No crossing gives -1, far from the expected 15.0 and 15.5, so a picture without an edge
    // fails the comparison.
    return -1.0;
}

TEST_F(StreamColour, AChromaEdgeCrossesWhereTheSitingPutsIt) {
    // 32 x 32 4:2:0 frames whose Cr steps between chroma samples 7 and 8:
    // centred samples put the step halfway between luma 14.5 and 16.5,
    // co-sited ones between luma 14 and 16.
    struct Case {
        const char* name;
        uint32_t siting;
        double acrossColumns, acrossRows;
    };
    // MPEG-2 is the case that differs between the axes, left-sited across columns but centred
    // across rows, so it exposes a shift applied to the wrong axis.
    const Case cases[] = {
        {"unknown: centred", CHROMA_SITING_UNKNOWN, 15.5, 15.5},
        {"MPEG-1: centred", CHROMA_SITING_MPEG1, 15.5, 15.5},
        {"MPEG-2: left", CHROMA_SITING_MPEG2, 15.0, 15.5},
        {"co-sited: top-left", CHROMA_SITING_COSITED, 15.0, 15.0},
        {"DV PAL: top-left", CHROMA_SITING_DV_PAL, 15.0, 15.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<HostMediaType> type = Declared(MEDIASUBTYPE_YV12, 32, 32, Flags(0, 0, c.siting));
        ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
        // The edge runs along one axis at a time, so each offset is measured alone. The first pass
        // steps Cr between columns, the second between rows.
        for (bool horizontal : {true, false}) {
            GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 32));
            planes.Fill([&](int plane, int32_t x, int32_t y) -> uint16_t {
                // With this luma and Cr at 180 or 76, red is about 211 on one side and 45 on the
                // other in limited BT.601. Neither side is clipped, so the halfway point is at Cr
                // 128. With centred samples, columns 15 and 16 get Cr 154 and 102, and the
                // crossing is at 15.5.
                if (plane == 0) return 126;
                if (plane == 1) return 128;
                return (horizontal ? x : y) < 8 ? 180 : 76;
            });
            ComPtr<IImageFrame> image;
            ASSERT_EQ(Convert(FrameOver(planes).Get(), &image), 0);
            const OrvaTest::Readback out = ReadImage(image.Get());
            const double expected = horizontal ? c.acrossColumns : c.acrossRows;
            // The tolerance is half the 0.5 pixels between the two possible positions, so the
            // wrong siting cannot pass as the right one.
            EXPECT_NEAR(Crossing(out, horizontal, 9), expected, 0.25) << (horizontal ? "across columns" : "across rows");
        }
    }
}

TEST_F(StreamColour, InterlacedFramesKeepTheirColourThroughTheInverseTelecine) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    video.processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    struct Case {
        const char* name;
        uint32_t matrix;
        Weights weights;
        bool processor;  // the processor deinterlaces; otherwise painted and marked
    };
    // The processor's older colour description has a bit for BT.601 or BT.709 only. A BT.2020
    // frame therefore goes to the painter, and the image is marked so that deinterlacing can still
    // follow.
    const Case cases[] = {{"BT.709", TRANSFER_MATRIX_BT709, kBt709, true},
                          {"BT.2020", TRANSFER_MATRIX_BT2020_10, kBt2020, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& context = video.VideoContext();
        // The double keeps its calls from earlier rounds, so the list must be emptied for the
        // count below to concern this frame alone.
        context.blts.clear();
        ComPtr<HostMediaType> type = Declared(MEDIASUBTYPE_YV12, 32, 16, Flags(c.matrix, NOMINAL_RANGE_LIMITED));
        ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
        GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
        FillPatches(planes, 8);
        ComPtr<HostVideoFrame> frame = FrameOver(planes);
        frame->SetInterlaced(true, true);
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        bool marked = false;
        // The result is ignored because the attribute may be absent when the processor has done
        // the work; the initial false then stands for the missing mark.
        image->GetAttributes()->GetBool(ATTR_NEEDS_DEINTERLACE, &marked);
        EXPECT_EQ(marked, !c.processor);
        // This has to be an assertion that ends the test, since the next line reads the first
        // entry.
        ASSERT_EQ(context.blts.size(), c.processor ? 1u : 0u);
        if (c.processor) EXPECT_EQ(context.blts[0].colorSpace, 0x14u) << "BT.709, studio range";
        std::string detail;
        // The patches do not change from row to row, so both fields are alike and blending them
        // leaves the colours as they were. The same formula therefore holds for either route.
        EXPECT_LE(PatchError(ReadImage(image.Get()), c.weights, false, 8, &detail), 2.0) << detail;
    }
}

// --- HDR10 ----------------------------------------------------------------------------

TEST_F(StreamColour, AnHdr10StreamGivesTenBitPqPicturesWithoutAMetadataRecord) {
    // BT.2020 PQ frames without an HDR10 record: a 10-bit image of the
    // PQ-coded BT.2020 R'G'B' (the HDR/SDR pass's input), within 1.2/255.
    const uint32_t flags = Flags(TRANSFER_MATRIX_BT2020_10, NOMINAL_RANGE_LIMITED, CHROMA_SITING_MPEG2,
                                 TRANSFER_FUNCTION_ST2084, VIDEO_PRIMARIES_BT2020);
    ComPtr<HostMediaType> type = Declared(MEDIASUBTYPE_YV12, 32, 16, flags);
    ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
    // The summary is logged when the type is set, before any frame is seen, and at the information
    // level.
    EXPECT_TRUE(Logged(L"Colour: BT.2020, limited range, chroma left-sited, ST 2084, BT.2020 primaries", 3));
    // The 8-bit format is included because the declared transfer function chooses the 10-bit
    // image, not the depth of the frame.
    for (int32_t format : {AV_FRAME_FORMAT_YUV420P10LE, AV_FRAME_FORMAT_YUV420P}) {
        SCOPED_TRACE(format);
        const int bits = format == AV_FRAME_FORMAT_YUV420P10LE ? 10 : 8;
        GuardedPlanes planes(Layout(format, 32, 16));
        FillPatches(planes, bits);
        ComPtr<HostVideoFrame> frame = FrameOver(planes);
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(frame.Get(), &image), 0);
        EXPECT_EQ(image->GetHDR10MetaData().valid, 0);
        const OrvaTest::Readback out = ReadImage(image.Get());
        ASSERT_EQ(out.format, DXGI_FORMAT_R10G10B10A2_UNORM);
        std::string detail;
        // The formula applies no PQ curve, so the values compared are still PQ-coded; an image
        // already turned into linear light would fail. The tight limit also holds for 8-bit frames
        // here, as the image has 1023 steps instead of 255.
        EXPECT_LE(PatchError(out, kBt2020, false, bits, &detail), 1.2) << detail;
    }
}

// --- decoder textures -------------------------------------------------------------------

// A decoder frame over a surface of the video double with the four patches.
ComPtr<HostVideoFrame> PatchSurfaceFrame(ID3D11Device* device, DXGI_FORMAT format, ComPtr<ID3D11Texture2D>* texture) {
    const CD3D11_TEXTURE2D_DESC desc(format, 32, 16, 1, 1, D3D11_BIND_DECODER);
    // These checks do not end the function, because the ASSERT macros need a function that returns
    // void. That is why the surface is tested for null again before it is filled.
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture->ReleaseAndGetAddressOf()), S_OK);
    OrvaTest::PlanarSurfaceDouble* surface = OrvaTest::PlanarSurfaceDouble::From(texture->Get());
    EXPECT_NE(surface, nullptr);
    if (surface) {
        const int bits = format == DXGI_FORMAT_P010 ? 10 : 8;
        // P010 keeps its 10 bits at the top of each 16-bit word, so code 481 is stored as 481 * 64
        // = 30784. NV12 codes need no shift.
        const int shift = bits > 8 ? 6 : 0;
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 32; ++x)
                surface->SetLuma(0, x, y, static_cast<uint16_t>(Scaled(kPatches[x / kPatchWidth].y, bits) << shift));
        for (UINT cy = 0; cy < 8; ++cy)
            for (UINT cx = 0; cx < 16; ++cx) {
                // One chroma sample covers two luma columns, so sample 4 belongs to luma column 8
                // and to patch 1. The 16 samples of a row end in patch 3 without a bound.
                const Code& c = kPatches[2 * cx / kPatchWidth];
                surface->SetChroma(0, cx, cy, static_cast<uint16_t>(Scaled(c.cb, bits) << shift),
                                   static_cast<uint16_t>(Scaled(c.cr, bits) << shift));
            }
        // The double is told of the change once, after the last sample has been written and before
        // a frame uses the surface.
        surface->Changed(0);
    }
    return ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateTexture(texture->Get(), 0, 32, 16));
}

TEST_F(StreamColour, DecoderTexturesTellTheProcessorTheirColourOrGoThroughTheProgram) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    struct Case {
        const char* name;
        uint32_t matrix;
        bool full;
        Weights weights;
        UINT colorSpace;  // the stream's D3D11_VIDEO_PROCESSOR_COLOR_SPACE bits; 0: the program converts
    };
    // Bits: YCbCr_Matrix 0x4 (BT.709), Nominal_Range 0x10 (16-235) or 0x20 (0-255).
    const Case cases[] = {
        {"BT.601 limited", TRANSFER_MATRIX_BT601, false, kBt601, 0x10},
        {"BT.601 full", TRANSFER_MATRIX_BT601, true, kBt601, 0x20},
        {"BT.709 limited", TRANSFER_MATRIX_BT709, false, kBt709, 0x14},
        {"BT.709 full", TRANSFER_MATRIX_BT709, true, kBt709, 0x24},
        {"BT.2020 limited", TRANSFER_MATRIX_BT2020_10, false, kBt2020, 0},
        {"BT.2020 full", TRANSFER_MATRIX_BT2020_10, true, kBt2020, 0},
        {"SMPTE 240M limited", TRANSFER_MATRIX_SMPTE240M, false, kSmpte240, 0},
    };
    for (DXGI_FORMAT format : {DXGI_FORMAT_NV12, DXGI_FORMAT_P010}) {
        const GUID subtype = format == DXGI_FORMAT_NV12 ? MEDIASUBTYPE_NV12 : MEDIASUBTYPE_P010;
        const int bits = format == DXGI_FORMAT_P010 ? 10 : 8;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (bits > 8 ? " P010" : " NV12"));
            ComPtr<HostMediaType> type =
                Declared(subtype, 32, 16, Flags(c.matrix, c.full ? NOMINAL_RANGE_FULL : NOMINAL_RANGE_LIMITED),
                         VideoFormatBlock::VideoInfo2, BI_COMPRESSION_DXVA);
            auto& context = video.VideoContext();
            context.blts.clear();
            // Both lists are emptied before the media type is set, so a colour space left from the
            // previous case cannot satisfy the checks below.
            context.colorSpaces.clear();
            ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
            ComPtr<ID3D11Texture2D> texture;
            ComPtr<HostVideoFrame> frame = PatchSurfaceFrame(D3D(), format, &texture);
            ComPtr<IImageFrame> image;
            ASSERT_EQ(Convert(frame.Get(), &image), 0);
            // Zero can stand for the other route because each case given to the processor has at
            // least one range bit set.
            if (c.colorSpace) {
                ASSERT_EQ(context.blts.size(), 1u);
                EXPECT_EQ(context.blts[0].colorSpace, c.colorSpace);
                // Just the last colour space counts, as it is the one in force when the picture is
                // drawn; the number of times it was set is left open.
                ASSERT_FALSE(context.colorSpaces.empty());
                EXPECT_EQ(context.colorSpaces.back().value, c.colorSpace);
            } else {
                EXPECT_TRUE(context.blts.empty()) << "the double has no ID3D11VideoContext1: the program converts";
            }
            std::string detail;
            // Both routes are measured against the same formula, so a stream's colours must not
            // depend on which of them converted it.
            EXPECT_LE(PatchError(ReadImage(image.Get()), c.weights, c.full, bits, &detail), Tolerance(bits)) << detail;
        }
    }
}

TEST_F(StreamColour, TheNv12ProgramSamplesChromaWhereItWasTaken) {
    UseVideoDouble();
    // A BT.601 or BT.709 texture would otherwise go to the video processor, as the previous test
    // shows. This setting sends it through the program, whose chroma sampling is what is measured
    // here.
    m_processer->SetShaderConversion(1);
    struct Case {
        const char* name;
        uint32_t siting;
        double acrossColumns, acrossRows;
    };
    const Case cases[] = {{"unknown: centred", CHROMA_SITING_UNKNOWN, 15.5, 15.5},
                          {"MPEG-2: left", CHROMA_SITING_MPEG2, 15.0, 15.5},
                          {"co-sited: top-left", CHROMA_SITING_COSITED, 15.0, 15.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<HostMediaType> type = Declared(MEDIASUBTYPE_NV12, 32, 32, Flags(0, 0, c.siting),
                                              VideoFormatBlock::VideoInfo2, BI_COMPRESSION_DXVA);
        ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
        for (bool horizontal : {true, false}) {
            const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_NV12, 32, 32, 1, 1, D3D11_BIND_DECODER);
            ComPtr<ID3D11Texture2D> texture;
            ASSERT_EQ(D3D()->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
            OrvaTest::PlanarSurfaceDouble* surface = OrvaTest::PlanarSurfaceDouble::From(texture.Get());
            ASSERT_NE(surface, nullptr);
            // The whole surface starts as neutral grey and the chroma is then overwritten, so luma
            // is constant and Cr alone makes the edge. The codes are those of the planar siting
            // test, so the same positions are expected.
            surface->Fill(0, 126, 128, 128);
            for (UINT cy = 0; cy < 16; ++cy)
                for (UINT cx = 0; cx < 16; ++cx) surface->SetChroma(0, cx, cy, 128, (horizontal ? cx : cy) < 8 ? 180 : 76);
            surface->Changed(0);
            auto frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateTexture(texture.Get(), 0, 32, 32));
            ComPtr<IImageFrame> image;
            ASSERT_EQ(Convert(frame.Get(), &image), 0);
            const double expected = horizontal ? c.acrossColumns : c.acrossRows;
            // Row or column 9 is an arbitrary line inside the picture, as the edge is the same
            // along its whole length.
            EXPECT_NEAR(Crossing(ReadImage(image.Get()), horizontal, 9), expected, 0.25)
                << (horizontal ? "across columns" : "across rows");
        }
    }
}

TEST_F(StreamColour, Bt2020AndPqGoToAProcessorThatOffersTheirConversion) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    // The double now offers the interfaces that take a DXGI colour space, which can name BT.2020
    // and PQ. Without them these streams go to the program, as in the tests above.
    video.offersColorSpace1 = true;
    struct Case {
        const char* name;
        uint32_t flags;
        bool full;
        DXGI_COLOR_SPACE_TYPE input, output;
        DXGI_FORMAT image;
    };
    // A stream that declares no siting is described as left-sited, and a co-sited one gets the
    // top-left value. Input and output keep the same transfer function and primaries, so the
    // processor changes the matrix and range but maps no tones or gamut.
    const Case cases[] = {
        {"BT.2020 limited", Flags(TRANSFER_MATRIX_BT2020_10, NOMINAL_RANGE_LIMITED), false,
         DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P2020, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P2020, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"BT.2020 full", Flags(TRANSFER_MATRIX_BT2020_10, NOMINAL_RANGE_FULL), true,
         DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P2020, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P2020, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"HDR10, left-sited",
         Flags(TRANSFER_MATRIX_BT2020_10, NOMINAL_RANGE_LIMITED, CHROMA_SITING_MPEG2, TRANSFER_FUNCTION_ST2084), false,
         DXGI_COLOR_SPACE_YCBCR_STUDIO_G2084_LEFT_P2020, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
         DXGI_FORMAT_R10G10B10A2_UNORM},
        {"HDR10, top-left-sited",
         Flags(TRANSFER_MATRIX_BT2020_10, NOMINAL_RANGE_LIMITED, CHROMA_SITING_COSITED, TRANSFER_FUNCTION_ST2084), false,
         DXGI_COLOR_SPACE_YCBCR_STUDIO_G2084_TOPLEFT_P2020, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
         DXGI_FORMAT_R10G10B10A2_UNORM},
    };
    for (BOOL supported : {TRUE, FALSE}) {
        // The answer is set before the media type, because the question is put again for each new
        // type, even when the pair of formats has not changed.
        video.conversionSupported = supported;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (supported ? "" : ", conversion refused"));
            auto& context = video.VideoContext();
            context.blts.clear();
            context.colorSpaces1.clear();
            context.outputColorSpaces1.clear();
            video.conversionChecks.clear();
            ComPtr<HostMediaType> type =
                Declared(MEDIASUBTYPE_P010, 32, 16, c.flags, VideoFormatBlock::VideoInfo2, BI_COMPRESSION_DXVA);
            ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
            ComPtr<ID3D11Texture2D> texture;
            ComPtr<HostVideoFrame> frame = PatchSurfaceFrame(D3D(), DXGI_FORMAT_P010, &texture);
            ComPtr<IImageFrame> image;
            ASSERT_EQ(Convert(frame.Get(), &image), 0);

            ASSERT_EQ(video.conversionChecks.size(), 1u) << "asked once per pair of formats";
            const auto& check = video.conversionChecks[0];
            EXPECT_EQ(check.inputFormat, DXGI_FORMAT_P010);
            EXPECT_EQ(check.input, c.input);
            EXPECT_EQ(check.outputFormat, c.image);
            EXPECT_EQ(check.output, c.output);
            if (supported) {
                // One colour space each for stream and output is expected, so neither is left at
                // the driver's default when the picture is drawn.
                ASSERT_EQ(context.colorSpaces1.size(), 1u);
                EXPECT_EQ(context.colorSpaces1[0].value, static_cast<UINT>(c.input));
                ASSERT_EQ(context.outputColorSpaces1.size(), 1u);
                EXPECT_EQ(context.outputColorSpaces1[0], c.output);
                EXPECT_EQ(context.blts.size(), 1u);
            } else {
                // After a refusal the processor must not be touched at all: no colour space is set
                // and nothing is drawn with it.
                EXPECT_TRUE(context.colorSpaces1.empty());
                EXPECT_TRUE(context.blts.empty()) << "the program converts";
            }
            const OrvaTest::Readback out = ReadImage(image.Get());
            EXPECT_EQ(out.format, c.image);
            std::string detail;
            // The formula is the same for the accepted and the refused conversion, so falling back
            // must not change the picture. The depth is fixed at 10 because the textures are P010,
            // even where the image has 8 bits.
            EXPECT_LE(PatchError(out, kBt2020, c.full, 10, &detail), 1.2) << detail;

            // The next frame asks nothing again.
            ASSERT_EQ(Convert(frame.Get(), &image), 0);
            // This runs in the refused round too, so a refusal has to be remembered just like a
            // consent.
            EXPECT_EQ(video.conversionChecks.size(), 1u);
        }
    }
}

}  // namespace
