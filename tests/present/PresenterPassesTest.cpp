// The HDR/SDR and inverse-telecine passes of Paint on the real device: the
// canvas read back and compared with a CPU evaluation of each pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "IHdrNotify.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "frame/LoggerHolder.h"
#include "image/DX11ImageFrame.h"
#include "present/DX11Presenter.h"
#include "tests/present/PresenterFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/HdrReference.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using namespace PresenterTest;
using OrvaTest::Rgba;

namespace {

using PixelFn = std::function<uint32_t(UINT x, UINT y)>;

// The host's HDR notification: keeps every record it is given.
class RecordingHdrNotify final : public OrvaPlayer::Common::HostUnknown<IHdrNotify, IID_IHdrNotify> {
public:
    // The constructor is private, so objects are made only here, on the heap, and live by
    // reference count; SetUp attaches the raw pointer without an extra AddRef.
    static RecordingHdrNotify* Create() { return new RecordingHdrNotify(); }

// Defines one numbered method that reports ERR_NOT_IMPLEMENTED and touches nothing. Expanded for 3
// to 27 it gives 25 overrides, so a call that lands in a wrong method leaves `records` empty and
// the size checks of the tests fail.
#define ORVA_UNUSED_SLOT(n) \
    int32_t ORVA_CALL Reserved##n() override { return ERR_NOT_IMPLEMENTED; }
    ORVA_UNUSED_SLOT(3) ORVA_UNUSED_SLOT(4) ORVA_UNUSED_SLOT(5) ORVA_UNUSED_SLOT(6) ORVA_UNUSED_SLOT(7)
    ORVA_UNUSED_SLOT(8) ORVA_UNUSED_SLOT(9) ORVA_UNUSED_SLOT(10) ORVA_UNUSED_SLOT(11) ORVA_UNUSED_SLOT(12)
    ORVA_UNUSED_SLOT(13) ORVA_UNUSED_SLOT(14) ORVA_UNUSED_SLOT(15) ORVA_UNUSED_SLOT(16) ORVA_UNUSED_SLOT(17)
    ORVA_UNUSED_SLOT(18) ORVA_UNUSED_SLOT(19) ORVA_UNUSED_SLOT(20) ORVA_UNUSED_SLOT(21) ORVA_UNUSED_SLOT(22)
    ORVA_UNUSED_SLOT(23) ORVA_UNUSED_SLOT(24) ORVA_UNUSED_SLOT(25) ORVA_UNUSED_SLOT(26) ORVA_UNUSED_SLOT(27)
#undef ORVA_UNUSED_SLOT

    int32_t ORVA_CALL OnHdr10MetaData(Hdr10MetaData metaData) override {
        // The record arrives by value and is stored as a copy, so it can still be compared after
        // Paint has returned. The 0 returned here is separate from the mismatch code that Paint
        // gives its caller.
        records.push_back(metaData);
        return 0;
    }

    // Grows by one for each call and is emptied only by a test, so a test that paints several
    // cases clears it before each one that checks the count.
    std::vector<Hdr10MetaData> records;

private:
    RecordingHdrNotify() = default;
};

// The record that Frame puts on each frame it makes. No two fields set here share a value, so
// swapped or shifted fields change the bytes and the memcmp of the first test fails. Members not
// named here stay zero.
Hdr10MetaData SampleRecord() {
    Hdr10MetaData record = {};
    record.valid = 1;
    record.secondFlag = 7;
    record.redX = 35400;
    record.redY = 14600;
    record.greenX = 8500;
    record.greenY = 39850;
    record.blueX = 6550;
    record.blueY = 2300;
    record.whitePointX = 15635;
    record.whitePointY = 16450;
    record.maxMasteringLuminance = 10000000;
    record.minMasteringLuminance = 50;
    record.maxCLL = 1000;
    record.maxFALL = 400;
    return record;
}

// Channels of a read-back pixel of the formats canvases and frames use.
Rgba PixelAt(const OrvaTest::Readback& image, UINT x, UINT y) {
    // All the formats handled here take 32 bits per pixel, so one read serves them all and only
    // the channel order and widths differ.
    const uint32_t pixel = image.Pixel32(x, y);
    switch (image.format) {
        case DXGI_FORMAT_R10G10B10A2_UNORM: return OrvaTest::DecodeR10G10B10A2(pixel);
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            // Red sits in the lowest byte here, where B8G8R8A8 has blue: 0xFF0000FF is opaque red
            // in this format, but would come out as opaque blue through the default branch.
            return Rgba{(pixel & 0xFF) / 255.0f, ((pixel >> 8) & 0xFF) / 255.0f, ((pixel >> 16) & 0xFF) / 255.0f,
                        (pixel >> 24) / 255.0f};
        // Anything that is not one of the two formats above is taken as B8G8R8A8, so a canvas of a
        // further format needs its own case, here and in StepOf.
        default: return OrvaTest::DecodeB8G8R8A8(pixel);
    }
}

// One step of the format's channels.
float StepOf(DXGI_FORMAT format) { return format == DXGI_FORMAT_R10G10B10A2_UNORM ? 1.0f / 1023 : 1.0f / 255; }

// Brings a computed colour into the range a UNORM canvas can hold. fmax returns its other argument
// when one is NaN, so a NaN from a reference formula becomes 0.
double Clamp01(double v) { return std::fmin(std::fmax(v, 0.0), 1.0); }

// Every pixel against `expected`, colour channels within `steps` steps of
// the canvas format; reports the first few misses.
void ExpectImage(const OrvaTest::Readback& image, const std::function<Rgba(UINT x, UINT y)>& expected, float steps,
                 const char* what) {
    // A failed ASSERT leaves only this function, not the test that called it; the test goes on
    // with its next statement.
    ASSERT_FALSE(image.Empty()) << what;
    // The allowance scales with the format: 2 steps on an 8-bit canvas are 2/255, about 0.0078,
    // while 3 steps on a 10-bit one are 3/1023, about 0.0029.
    const float tolerance = steps * StepOf(image.format);
    int misses = 0;
    for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
            const Rgba got = PixelAt(image, x, y);
            const Rgba want = expected(x, y);
            // The expected value is clamped before the comparison because a conversion may give
            // results outside 0 to 1, which the canvas cannot store. Alpha is not compared.
            const bool close = std::fabs(got.r - Clamp01(want.r)) <= tolerance &&
                              std::fabs(got.g - Clamp01(want.g)) <= tolerance &&
                              std::fabs(got.b - Clamp01(want.b)) <= tolerance;
            // The && stops at a close pixel, so `misses` goes up only for a wrong one. It goes on
            // counting past five, when the messages have stopped.
            if (!close && ++misses <= 5) {
                ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << got.r << " " << got.g << " " << got.b
                              << " instead of " << want.r << " " << want.g << " " << want.b;
            }
        }
    }
    // Gives the full number of wrong pixels, which tells a single bad row from a wholly wrong
    // picture after the first five messages.
    EXPECT_EQ(misses, 0) << what;
}

// B8G8R8A8 rows whose colour changes from each row to the next, so blending
// line pairs and stretching show in every row.
uint32_t RowColour(UINT x, UINT y) {
    // Row 0 at x = 0 is red 13, green 40, blue 255, and row 1 is 42, 200, 244. Green depends on
    // the row's parity alone, apart from a ramp of 0 to 7 along x, so every pair of rows averages
    // to 120 plus the ramp. Red and blue tell the pairs apart; they wrap at 256, red first at row
    // 9 (274 becomes 18).
    const uint32_t r = (y * 29 + 13) & 0xFF, g = (y % 2 ? 200u : 40u) + (x & 7), b = (255 - y * 11) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// R10G10B10A2 codes spread over the PQ range, constant along each row.
uint32_t HdrCode(UINT x, UINT y) {
    // Pixel (0, 0) gets the codes 64, 500 and 1023, and red climbs by 3 with each column. From row
    // 20 on the subtraction for blue goes below zero in unsigned arithmetic; 1024 divides 2^32, so
    // the remainder is still right: 1023 - 1060 gives 987.
    const uint32_t r = (y * 97 + x * 3 + 64) % 1024, g = (y * 41 + 500) % 1024, b = (1023 - y * 53) % 1024;
    // Red takes the low ten bits, then green and blue; the top two bits hold alpha, and 3 is fully
    // opaque.
    return r | (g << 10) | (b << 20) | (3u << 30);
}

Rgba Bgra(uint32_t pixel) { return OrvaTest::DecodeB8G8R8A8(pixel); }

// The expected pictures of the pattern frames: HDR10 codes as they are and
// tone-mapped, 8-bit rows as they are and PQ-coded.
Rgba HdrAsGiven(UINT x, UINT y) { return OrvaTest::DecodeR10G10B10A2(HdrCode(x, y)); }
// The reference is applied to the decoded codes in floating point, so the tests must allow for the
// rounding of the real pass and of the canvas.
Rgba HdrToneMapped(UINT x, UINT y) { return OrvaTest::Hdr2SdrReference(HdrAsGiven(x, y)); }
Rgba RowsAsGiven(UINT x, UINT y) { return Bgra(RowColour(x, y)); }
Rgba RowsPqCoded(UINT x, UINT y) { return OrvaTest::Sdr2HdrReference(RowsAsGiven(x, y)); }

// The deinterlaced picture as the two draws make it: each row of the
// half-height intermediate is the average of a pair of source rows, and the
// result samples the intermediate bilinearly (clamped) at the row's centre.
Rgba Deinterlaced(const std::function<Rgba(UINT x, UINT y)>& source, UINT x, UINT y, UINT height) {
    // Integer division drops an odd last row: a height of 37 gives 18 pairs, rows 0 to 35, and row
    // 36 is not read.
    const UINT half = height / 2;
    auto intermediate = [&](int row) {
        // Stands for the clamped sampler: row -1 reads row 0 and row `half` reads the last one. It
        // also keeps the source rows asked for below inside the picture.
        row = row < 0 ? 0 : (row >= int(half) ? int(half) - 1 : row);
        const Rgba a = source(x, UINT(2 * row)), b = source(x, UINT(2 * row + 1));
        return Rgba{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, (a.a + b.a) / 2};
    };
    // Maps the centre of an output row to a position between intermediate rows. With height 16 and
    // half 8, row 1 lies at 1.5 * 8 / 16 - 0.5 = 0.25, so it takes three quarters of intermediate
    // row 0 and one quarter of row 1.
    const double at = (y + 0.5) * half / height - 0.5;
    // floor is needed because the first position is negative: row 0 lies at -0.25, which gives row
    // -1 and a fraction of 0.75. A plain cast would give row 0 and a fraction of -0.25, and so
    // extrapolate past the edge.
    const int row = int(std::floor(at));
    const float f = float(at - row);
    const Rgba a = intermediate(row), b = intermediate(row + 1);
    return Rgba{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

// Adds a recording notification object and a maker of patterned frames to the shared fixture. The
// object is not registered by SetUp: a test that wants the host to offer it calls RegisterNotify
// or registers it itself, and without that an HDR frame on an 8-bit canvas paints with result 0.
class PresenterPasses : public PresenterFixture {
protected:
    void SetUp() override {
        PresenterFixture::SetUp();
        m_notify = ComPtr<RecordingHdrNotify>::Attach(RecordingHdrNotify::Create());
    }

    void RegisterNotify() { m_services->Register(VIDEO_DEVICE_SERVICE, IID_IHdrNotify, m_notify.Get()); }

    // A frame of `format` whose pixel (x, y) is pixel(x, y).
    ComPtr<IImageFrame> Frame(DXGI_FORMAT format, UINT width, UINT height, const std::function<uint32_t(UINT, UINT)>& pixel,
                              bool interlaced = false) {
        // Rows are packed without padding, so the pitch given to the texture below is exactly
        // width * 4. The index is widened to size_t before it is multiplied.
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) pixels[size_t(y) * width + x] = pixel(x, y);
        const CD3D11_TEXTURE2D_DESC desc(format, width, height, 1, 1, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
        // CreateTexture2D copies the initial data during the call, so the vector may go away when
        // this function returns.
        D3D11_SUBRESOURCE_DATA data = {pixels.data(), width * 4, 0};
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_HRESULT_SUCCEEDED(Device()->CreateTexture2D(&desc, &data, texture.GetAddressOf()));
        ComPtr<IImageFrame> frame;
        // ASSERT macros cannot be used in a function that returns a value, so failures are only
        // recorded here. The check for a null frame below keeps a failed creation from crashing
        // the helper itself.
        EXPECT_EQ(DX11ImageFrame::CreateInstance(texture.Get(), Device(), int(width), int(height), frame.GetAddressOf()), 0);
        if (frame) {
            // SDR frames get the record too. This is why painting an 8-bit frame on an HDR10
            // canvas is expected to send one record to the host.
            frame->SetHDR10MetaData(SampleRecord());
            // By default the attribute is left unset rather than set to false, so the two states
            // can be tested apart.
            if (interlaced) frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, true);
        }
        return frame;
    }

    // A stretching canvas of the frame's own size: every draw is 1:1.
    ComPtr<DX11Canvas> CanvasFor(UINT width, UINT height, DXGI_FORMAT format) {
        // With equal sizes each canvas pixel samples the centre of one frame pixel, so the final
        // draw adds no filtering and the tolerances can stay at a few steps.
        return MakeCanvas(int(width), int(height), DISPLAY_MODE_STRETCH, format);
    }

    // The fixture keeps its own reference, so the records can be read after Paint has let go of
    // the interface.
    ComPtr<RecordingHdrNotify> m_notify;
};

TEST_F(PresenterPasses, HdrFrameOn8BitCanvasIsToneMappedAndTheHostReceivesItsRecord) {
    // With the interface registered, Paint returns the mismatch code although it has converted and
    // drawn the picture. The code is therefore no sign of a failed paint, and the pixels are
    // checked in every case.
    const struct {
        DXGI_FORMAT canvas;
        bool notify;
        int32_t result;
    } cases[] = {
        {DXGI_FORMAT_B8G8R8A8_UNORM, true, ERR_FORMAT_MISMATCH_10BIT},
        {DXGI_FORMAT_R8G8B8A8_UNORM, true, ERR_FORMAT_MISMATCH_10BIT},
        {DXGI_FORMAT_B8G8R8A8_UNORM, false, 0},  // without the host's interface the result stays 0
    };
    const UINT w = 48, h = 20;
    ComPtr<IImageFrame> frame = Frame(DXGI_FORMAT_R10G10B10A2_UNORM, w, h, HdrCode);
    Hand(frame.Get());
    for (const auto& c : cases) {
        // Registered afresh for each case, with null for the last one, because the cases before it
        // have put the interface there.
        m_services->Register(VIDEO_DEVICE_SERVICE, IID_IHdrNotify, c.notify ? m_notify.Get() : nullptr);
        m_notify->records.clear();
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, c.canvas);
        m_notify->AddRef();
        // Release returns the count that remains, so an AddRef and Release pair reads the current
        // count. It is taken after the registration, so a reference held by the registry is in
        // both readings and only one kept by Paint would show.
        const ULONG references = m_notify->Release();
        EXPECT_EQ(m_layer->Paint(canvas.Get()), c.result) << "canvas format " << c.canvas;
        m_notify->AddRef();
        EXPECT_EQ(m_notify->Release(), references) << "the interface is released after the call";
        ExpectImage(Read(canvas.Get()), HdrToneMapped, 2, "tone-mapped");
        // An ASSERT, because records[0] is read below and must exist.
        ASSERT_EQ(m_notify->records.size(), c.notify ? 1u : 0u);
        if (c.notify) {
            const Hdr10MetaData expected = SampleRecord();
            EXPECT_EQ(std::memcmp(&m_notify->records[0], &expected, sizeof(expected)), 0);
        }
    }
}

TEST_F(PresenterPasses, SdrFrameOnHdr10CanvasIsPqCodedAndThePaintSucceeds) {
    const UINT w = 40, h = 16;
    // Row 0 is white: SDR white is shown at 200 cd/m2.
    auto colour = [](UINT x, UINT y) { return y == 0 ? 0xFFFFFFFFu : RowColour(x, y); };
    // The ComPtr returned by Frame is a temporary that ends with this statement; no reference of
    // the test's own keeps the frame alive for the paint.
    Hand(Frame(DXGI_FORMAT_B8G8R8A8_UNORM, w, h, colour).Get());
    RegisterNotify();
    ComPtr<DX11Canvas> canvas = CanvasFor(w, h, DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    // One record is expected here as well, but with result 0: only the HDR frame on an 8-bit
    // canvas reports a mismatch.
    EXPECT_EQ(m_notify->records.size(), 1u);
    const OrvaTest::Readback image = Read(canvas.Get());
    ExpectImage(image, [&](UINT x, UINT y) { return OrvaTest::Sdr2HdrReference(Bgra(colour(x, y))); }, 3, "PQ-coded");
    // Checks white against an absolute level, apart from the comparison with Sdr2HdrReference
    // above. Row 0 is white all along, so one channel of one pixel is enough.
    EXPECT_NEAR(PixelAt(image, 5, 0).g, OrvaTest::PqOf(200.0), 3.0 / 1023);
}

TEST_F(PresenterPasses, FramesThatSuitTheCanvasAreDrawnAsTheyAre) {
    const struct {
        DXGI_FORMAT frame, canvas;
    } cases[] = {
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM},
    };
    // The interface is registered although no call is expected: the check for empty records at the
    // end would prove nothing if the host did not offer it.
    RegisterNotify();
    const UINT w = 32, h = 12;
    for (const auto& c : cases) {
        const bool hdr = c.frame == DXGI_FORMAT_R10G10B10A2_UNORM;
        auto pixel = [hdr](UINT x, UINT y) { return hdr ? HdrCode(x, y) : RowColour(x, y); };
        Hand(Frame(c.frame, w, h, pixel).Get());
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, c.canvas);
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        ExpectImage(Read(canvas.Get()),
                    [&](UINT x, UINT y) { return hdr ? OrvaTest::DecodeR10G10B10A2(pixel(x, y)) : Bgra(pixel(x, y)); }, 1,
                    "unchanged");
    }
    // The frames carry a record, yet none is sent when the formats suit each other, even for HDR10
    // on HDR10. The records are not cleared between cases, so this covers all three.
    EXPECT_TRUE(m_notify->records.empty());
}

TEST_F(PresenterPasses, InterlacedFrameIsBlendedByLinePairsAndStretchedBack) {
    // Even and odd heights: an odd last row has no partner and is left out.
    const struct {
        // 36 rows make 18 pairs, 37 rows also make 18, and 1081 rows make 540. With an odd height
        // the stretch back is not exactly two to one, which exercises the position formula in
        // Deinterlaced.
        UINT width, height;
    } cases[] = {{64, 36}, {50, 37}, {1920, 1081}};
    for (const auto& c : cases) {
        Hand(Frame(DXGI_FORMAT_B8G8R8A8_UNORM, c.width, c.height, RowColour, true).Get());
        ComPtr<DX11Canvas> canvas = CanvasFor(c.width, c.height, DXGI_FORMAT_B8G8R8A8_UNORM);
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        const UINT height = c.height;
        ExpectImage(Read(canvas.Get()),
                    [height](UINT x, UINT y) { return Deinterlaced(RowsAsGiven, x, y, height); }, 2,
                    c.height % 2 ? "odd height" : "even height");
    }
}

TEST_F(PresenterPasses, AFrameMarkedProgressiveOrUnmarkedIsNotDeinterlaced) {
    const UINT w = 32, h = 16;
    ComPtr<IImageFrame> frame = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, w, h, RowColour);
    // Here the attribute is present and false. The frames of
    // FramesThatSuitTheCanvasAreDrawnAsTheyAre have no such attribute and cover the other half of
    // this test's name.
    frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, false);
    Hand(frame.Get());
    ComPtr<DX11Canvas> canvas = CanvasFor(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    // Blending would be plain to see: green at x = 0 would be 120 in every row instead of 40 and
    // 200 in turn.
    ExpectImage(Read(canvas.Get()), RowsAsGiven, 1, "progressive");
}

// Grey HDR10 codes that alternate from row to row (a combed picture), with
// a small ramp along the row. Grey keeps the tone mapping's gamut
// conversion clear of black, where it magnifies every rounding.
uint32_t CombedHdrCode(UINT x, UINT y) {
    // The sum must stay below 1024 or it would spill into the next channel. The test is 32 pixels
    // wide, so the largest code is 700 + 31 = 731.
    const uint32_t v = (y % 2 ? 700u : 300u) + x;
    return v | (v << 10) | (v << 20) | (3u << 30);
}
Rgba CombedHdrAsGiven(UINT x, UINT y) { return OrvaTest::DecodeR10G10B10A2(CombedHdrCode(x, y)); }

// Largest change of green from one row to the next in column x.
float RowToRowStep(const std::function<Rgba(UINT x, UINT y)>& picture, UINT x, UINT height) {
    float step = 0;
    // Written as y + 1 < height, so a height of 0 or 1 gives no comparison and a step of 0; height
    // - 1 would wrap for 0.
    for (UINT y = 0; y + 1 < height; ++y) step = std::fmax(step, std::fabs(picture(x, y + 1).g - picture(x, y).g));
    return step;
}

// A frame that needs both passes is deinterlaced in its own format first and
// then converted for the canvas: the canvas shows the converted picture of
// the deinterlaced frame, its rows no longer alternating.
TEST_F(PresenterPasses, FrameNeedingBothPassesIsDeinterlacedThenConverted) {
    const UINT w = 32, h = 16;
    using Picture = std::function<Rgba(UINT x, UINT y)>;
    const Picture sdr = RowsAsGiven, hdr = CombedHdrAsGiven;
    // Turns a picture into its deinterlaced form. The returned function holds copies of `source`
    // and `h`, since it is stored in the table and called long after the reference parameter is
    // gone.
    auto deinterlaced = [h](const Picture& source) {
        return [source, h](UINT x, UINT y) { return Deinterlaced(source, x, y, h); };
    };
    const struct {
        const char* what;
        DXGI_FORMAT frame, canvas;
        int32_t result;
        // `expected` is compared pixel by pixel; `combed` only supplies the size of the
        // alternation that must have disappeared.
        Picture combed, expected;  // as the canvas shows the frame without and with deinterlacing
        float steps;
    } cases[] = {
        {"HDR frame on SDR canvas", DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, ERR_FORMAT_MISMATCH_10BIT,
         [](UINT x, UINT y) { return OrvaTest::Hdr2SdrReference(CombedHdrAsGiven(x, y)); },
         // The 10-bit intermediates round before the tone mapping.
         [d = deinterlaced(hdr)](UINT x, UINT y) { return OrvaTest::Hdr2SdrReference(d(x, y)); }, 3},
        {"SDR frame on HDR10 canvas", DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, 0, RowsPqCoded,
         [d = deinterlaced(sdr)](UINT x, UINT y) { return OrvaTest::Sdr2HdrReference(d(x, y)); }, 3},
        {"HDR frame on HDR10 canvas", DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, 0, hdr,
         deinterlaced(hdr), 2},
    };
    RegisterNotify();
    for (const auto& c : cases) {
        const bool hdrFrame = c.frame == DXGI_FORMAT_R10G10B10A2_UNORM;
        Hand(Frame(c.frame, w, h, hdrFrame ? CombedHdrCode : RowColour, true).Get());
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, c.canvas);
        EXPECT_EQ(m_layer->Paint(canvas.Get()), c.result) << c.what;
        const OrvaTest::Readback image = Read(canvas.Get());
        // The size is asserted first because the loops below index the image by w and h rather
        // than by its own size.
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        ExpectImage(image, c.expected, c.steps, c.what);
        // The combing is gone: neighbouring rows differ by far less than
        // the fields of the combed picture do.
        const float shown = RowToRowStep([&](UINT x, UINT y) { return PixelAt(image, x, y); }, 5, h);
        // Green serves as the measure because in both patterns it alternates by row and every pair
        // has the same average. In column 5 the HDR codes 305 and 705 average to 505 and the 8-bit
        // values 45 and 205 to 125, so the rows shown should hardly differ in green.
        EXPECT_LT(shown * 3, RowToRowStep(c.combed, 5, h)) << c.what;
    }
}

// Takes the place of a device method, so it must have the same calling convention and parameters,
// with the device itself as the first one. E_OUTOFMEMORY appears in the log as 0x8007000E.
HRESULT STDMETHODCALLTYPE NoTexture(ID3D11Device*, const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                    ID3D11Texture2D** texture) {
    if (texture) *texture = nullptr;
    return E_OUTOFMEMORY;
}

// Fails with E_FAIL, which the log shows as 0x80004005; the test that patches this in looks for
// that text.
HRESULT STDMETHODCALLTYPE NoPixelShader(ID3D11Device*, const void*, SIZE_T, ID3D11ClassLinkage*,
                                        ID3D11PixelShader** shader) {
    if (shader) *shader = nullptr;
    return E_FAIL;
}

TEST_F(PresenterPasses, AMissingPassTargetEndsThePaintAndLeavesTheCanvas) {
    const UINT w = 32, h = 16;
    // One case needs only the conversion and the other only the deinterlacing, so the target of
    // each pass is refused on its own.
    const struct {
        DXGI_FORMAT frame, canvas;
        bool interlaced;
    } cases[] = {
        {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, false},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, true},
    };
    for (const auto& c : cases) {
        // Both cases expect the same message, so one left from the first would satisfy the second.
        m_logging.Logger().ClearMessages();
        const bool hdr = c.frame == DXGI_FORMAT_R10G10B10A2_UNORM;
        Hand(Frame(c.frame, w, h, hdr ? HdrCode : RowColour, c.interlaced).Get());
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, c.canvas);
        {
            // Set only now because Frame creates a texture through the same slot. The scope covers
            // the paint alone and closes before the canvas is read back.
            OrvaTest::VtablePatch patch(Device(), OrvaTest::Slots::Device::kCreateTexture2D,
                                        reinterpret_cast<void*>(&NoTexture));
            EXPECT_EQ(m_layer->Paint(canvas.Get()), ERR_STAGE_RESOURCES);
        }
        EXPECT_TRUE(m_logging.Logger().Contains(L"PrepareTargetFrame failed: qr = -19594"));
        // The canvas still has its clear colour, so Paint gave up before drawing, neither the
        // frame as given nor an older picture.
        EXPECT_EQ(Read(canvas.Get()).Pixel32(3, 3), kCanvasClear);
    }
}

// Counts the calls of one patched device slot while it lives and refuses
// the one numbered failAt (0: none); the others reach the device.
class CountedSlot {
public:
    // The replacement functions are plain function pointers without an object, so the count, the
    // failing number and the original address are static. Only one CountedSlot may therefore live
    // at a time. The patch is in place before the body runs, so the device must not be called
    // until s_original is set.
    CountedSlot(ID3D11Device* device, size_t slot, void* replacement, int failAt)
        : m_patch(device, slot, replacement) {
        calls = 0;
        s_failAt = failAt;
        s_original = m_patch.Original();
    }
    // Must be called exactly once per patched call, as it does the counting. The first call makes
    // `calls` 1, so a failAt of 0 matches nothing, and with 2 only the second call is refused
    // while the third goes through again.
    static bool Refuses() { return ++calls == s_failAt; }
    // F must be the exact type of the original method. The callers pass the type of their own
    // replacement, which has the same signature because it sits in the same slot.
    template <class F>
    static F Original() { return reinterpret_cast<F>(s_original); }

    // Static, so it can still be read after the object has gone; the next CountedSlot sets it back
    // to 0.
    static inline int calls = 0;

private:
    static inline int s_failAt = 0;
    static inline void* s_original = nullptr;
    OrvaTest::VtablePatch m_patch;
};

HRESULT STDMETHODCALLTYPE CountedTexture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC* desc,
                                         const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    // The refusal is decided before the device is reached, so a refused call creates nothing.
    if (CountedSlot::Refuses()) return NoTexture(device, desc, data, texture);
    return CountedSlot::Original<decltype(&CountedTexture)>()(device, desc, data, texture);
}

HRESULT STDMETHODCALLTYPE CountedPixelShader(ID3D11Device* device, const void* code, SIZE_T size,
                                             ID3D11ClassLinkage* linkage, ID3D11PixelShader** shader) {
    if (CountedSlot::Refuses()) return NoPixelShader(device, code, size, linkage, shader);
    return CountedSlot::Original<decltype(&CountedPixelShader)>()(device, code, size, linkage, shader);
}

HRESULT STDMETHODCALLTYPE CountedTargetView(ID3D11Device* device, ID3D11Resource* resource,
                                            const D3D11_RENDER_TARGET_VIEW_DESC* desc, ID3D11RenderTargetView** view) {
    // Refused views report E_INVALIDARG, 0x80070057 in the log, while refused textures and buffers
    // report E_OUTOFMEMORY. The expected messages in the tests depend on this difference.
    if (!CountedSlot::Refuses()) return CountedSlot::Original<decltype(&CountedTargetView)>()(device, resource, desc, view);
    if (view) *view = nullptr;
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CountedSourceView(ID3D11Device* device, ID3D11Resource* resource,
                                            const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** view) {
    if (!CountedSlot::Refuses()) return CountedSlot::Original<decltype(&CountedSourceView)>()(device, resource, desc, view);
    if (view) *view = nullptr;
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CountedBuffer(ID3D11Device* device, const D3D11_BUFFER_DESC* desc,
                                        const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer) {
    if (!CountedSlot::Refuses()) return CountedSlot::Original<decltype(&CountedBuffer)>()(device, desc, data, buffer);
    if (buffer) *buffer = nullptr;
    return E_OUTOFMEMORY;
}

// A pass that cannot run leaves its target unwritten: the picture in use
// before it is what reaches the canvas.
TEST_F(PresenterPasses, AFailedPassKeepsThePictureItWasGiven) {
    const UINT w = 32, h = 16;
    {
        Hand(Frame(DXGI_FORMAT_R10G10B10A2_UNORM, w, h, HdrCode).Get());
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        {
            // Only the paint runs under the patch; the frame and the canvas are already made.
            OrvaTest::VtablePatch patch(Device(), OrvaTest::Slots::Device::kCreatePixelShader,
                                        reinterpret_cast<void*>(&NoPixelShader));
            // Unlike a missing pass target, which ends Paint with ERR_STAGE_RESOURCES, a pass that
            // cannot draw lets Paint go on and return 0.
            EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        }
        EXPECT_TRUE(m_logging.Logger().Contains(L"CreatePixelShader failed: hr = 0x80004005"));
        ExpectImage(Read(canvas.Get()), HdrAsGiven, 1, "unconverted");
        // The program is made once the platform allows it.
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        // The same frame and canvas now give the converted picture, so neither the failed program
        // nor the unconverted result has been kept.
        ExpectImage(Read(canvas.Get()), HdrToneMapped, 2, "converted");
    }
    {
        // The intermediate of the deinterlacing cannot be made (the pass's
        // target can): the interlaced frame is drawn as it is.
        m_logging.Logger().ClearMessages();
        Hand(Frame(DXGI_FORMAT_B8G8R8A8_UNORM, w, h, RowColour).Get());
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);  // output frame made for this size
        Hand(Frame(DXGI_FORMAT_B8G8R8A8_UNORM, w, h, RowColour, true).Get());
        // The first texture made by this paint is the pass's full-size target and the second the
        // half-height intermediate, so 2 refuses just the latter. The paint before it was of an
        // unmarked frame, so neither of the two exists yet.
        CountedSlot refused(Device(), OrvaTest::Slots::Device::kCreateTexture2D,
                            reinterpret_cast<void*>(&CountedTexture), 2);
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        // Read before the canvas is read back, because the patch stays on to the end of the block
        // and would count textures made there. Such later calls still reach the device, as only
        // the second is refused.
        EXPECT_EQ(CountedSlot::calls, 2);
        EXPECT_TRUE(m_logging.Logger().Contains(L"ID3D11Device::CreateTexture2D failed: hr = 0x8007000E"));
        ExpectImage(Read(canvas.Get()), RowsAsGiven, 1, "interlaced as given");
    }
}

// The pass frames are kept from paint to paint, so a pass that fails
// after a successful one must not show the earlier frame's result: the new
// frame is drawn as it came. Each object a pass makes is refused in turn
// (counted within the paint; the pass's calls come before the output frame's).
TEST_F(PresenterPasses, APassFailingAfterASuccessfulOneShowsTheNewFrameAsItCame) {
    const UINT w = 32, h = 16;
    auto hdrA = [](UINT x, UINT y) { return HdrCode(x, y); };
    // The second patterns are the first ones shifted, so a leftover picture cannot pass for the
    // new one. At (0, 0) red goes from code 64 to 370; in the 8-bit pair the shift by 5 rows swaps
    // odd and even, and green goes from 40 to 202.
    auto hdrB = [](UINT x, UINT y) { return HdrCode(x + 5, y + 3); };
    auto sdrA = [](UINT x, UINT y) { return RowColour(x, y); };
    auto sdrB = [](UINT x, UINT y) { return RowColour(x + 2, y + 5); };
    // The deinterlacing draws twice, first the line blending and then the stretch. A failAt of 1
    // hits the first draw's object and 2 the second's, while the conversion draws once and uses
    // only 1. `function` tells which method must have logged the failure.
    const struct {
        const char* what;
        bool interlaced;
        size_t slot;
        void* replacement;
        int failAt;
        const wchar_t* message;
        const wchar_t* function;
    } cases[] = {
        {"conversion's target view", false, OrvaTest::Slots::Device::kCreateRenderTargetView,
         reinterpret_cast<void*>(&CountedTargetView), 1, L"CreateRenderTargetView failed: hr = 0x80070057",
         L"HdrAndSdrTransformation"},
        {"conversion's vertex buffer", false, OrvaTest::Slots::Device::kCreateBuffer,
         reinterpret_cast<void*>(&CountedBuffer), 1, L"CreateBuffer failed: hr = 0x8007000E", L"HdrAndSdrTransformation"},
        {"conversion's source view", false, OrvaTest::Slots::Device::kCreateShaderResourceView,
         reinterpret_cast<void*>(&CountedSourceView), 1, L"CreateShaderResourceView failed: hr = 0x80070057",
         L"HdrAndSdrTransformation"},
        {"line blending's target view", true, OrvaTest::Slots::Device::kCreateRenderTargetView,
         reinterpret_cast<void*>(&CountedTargetView), 1, L"CreateRenderTargetView failed: hr = 0x80070057",
         L"InverseTelecine"},
        {"line blending's source view", true, OrvaTest::Slots::Device::kCreateShaderResourceView,
         reinterpret_cast<void*>(&CountedSourceView), 1, L"CreateShaderResourceView failed: hr = 0x80070057", L"Draw"},
        {"stretch's target view", true, OrvaTest::Slots::Device::kCreateRenderTargetView,
         reinterpret_cast<void*>(&CountedTargetView), 2, L"CreateRenderTargetView failed: hr = 0x80070057",
         L"InverseTelecine"},
        {"stretch's vertex buffer", true, OrvaTest::Slots::Device::kCreateBuffer, reinterpret_cast<void*>(&CountedBuffer),
         2, L"CreateBuffer failed: hr = 0x8007000E", L"Draw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // HDR10 frames on an 8-bit canvas for the conversion, 8-bit ones
        // marked interlaced for the deinterlacing.
        const DXGI_FORMAT format = c.interlaced ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R10G10B10A2_UNORM;
        // The lambdas have different types, so each is wrapped in PixelFn to give both branches of
        // the conditional a common type.
        const PixelFn first = c.interlaced ? PixelFn(sdrA) : PixelFn(hdrA);
        const PixelFn second = c.interlaced ? PixelFn(sdrB) : PixelFn(hdrB);
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        Hand(Frame(format, w, h, first, c.interlaced).Get());
        // This paint has to succeed, since it leaves the earlier result in the pass frames that
        // the next paint must not show. No notification is registered, so the HDR frames give 0 as
        // well.
        ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);

        Hand(Frame(format, w, h, second, c.interlaced).Get());
        // Wipes the first picture off the canvas, so a paint that drew nothing could not be
        // mistaken for one that drew something.
        FillCanvas(canvas.Get(), kCanvasClear);
        m_logging.Logger().ClearMessages();
        {
            CountedSlot refused(Device(), c.slot, c.replacement, c.failAt);
            EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        }
        const auto messages = m_logging.Logger().Messages();
        // Exactly one message means that the failure is logged once and sets off no further
        // errors. It also guards the access to messages[0].
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].level, 1u);
        EXPECT_EQ(messages[0].file, L"DX11Presenter");
        EXPECT_EQ(messages[0].function, std::wstring(L"OrvaMediaAPI::Impl::DX11Presenter::") + c.function);
        ExpectImage(Read(canvas.Get()),
                    [&](UINT x, UINT y) {
                        // A failed conversion is expected to show the raw HDR codes and a failed
                        // deinterlacing the combed rows, both from the second frame.
                        return c.interlaced ? Bgra(second(x, y)) : OrvaTest::DecodeR10G10B10A2(second(x, y));
                    },
                    1, "the new frame as it came");
    }
}

TEST_F(PresenterPasses, RepaintsReuseThePassFrames) {
    const UINT w = 24, h = 12;
    RegisterNotify();
    const struct {
        DXGI_FORMAT frame, canvas;
        bool interlaced;
    } cases[] = {
        {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, false},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, false},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, true},
    };
    for (const auto& c : cases) {
        const bool hdr = c.frame == DXGI_FORMAT_R10G10B10A2_UNORM;
        Hand(Frame(c.frame, w, h, hdr ? HdrCode : RowColour, c.interlaced).Get());
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, c.canvas);
        // The result is not checked because it differs by case: with the notification registered,
        // the HDR frame on the 8-bit canvas returns the mismatch code.
        m_layer->Paint(canvas.Get());
        const OrvaTest::Readback first = Read(canvas.Get());
        // Cleared in between, so the equal bytes below can only come from the second paint.
        FillCanvas(canvas.Get(), kCanvasClear);
        {
            // With failAt 0 the slot only counts. It is set after the first paint and removed
            // before Read, so the count belongs to the repaint alone.
            CountedSlot counted(Device(), OrvaTest::Slots::Device::kCreateTexture2D,
                                reinterpret_cast<void*>(&CountedTexture), 0);
            m_layer->Paint(canvas.Get());
        }
        EXPECT_EQ(CountedSlot::calls, 0);
        // The bytes must match exactly, without a tolerance, since the same device repeats the
        // same draws on the same input.
        EXPECT_EQ(Read(canvas.Get()).bytes, first.bytes);
    }
}

TEST_F(PresenterPasses, ProgramsAreMadeOnceAndAgainAfterADeviceReset) {
    const UINT w = 16, h = 8;
    // Uses each pass once: the HDR frame needs the conversion and the interlaced 8-bit frame the
    // line blending. Device is asked for afresh in each run, so after the reset the frames and
    // canvases belong to the new device.
    auto paintBoth = [&] {
        Hand(Frame(DXGI_FORMAT_R10G10B10A2_UNORM, w, h, HdrCode).Get());
        ComPtr<DX11Canvas> sdr = CanvasFor(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        EXPECT_EQ(m_layer->Paint(sdr.Get()), 0);
        ExpectImage(Read(sdr.Get()), HdrToneMapped, 2, "tone-mapped");
        Hand(Frame(DXGI_FORMAT_B8G8R8A8_UNORM, w, h, RowColour, true).Get());
        ComPtr<DX11Canvas> canvas = CanvasFor(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        ExpectImage(Read(canvas.Get()),
                    [](UINT x, UINT y) { return Deinterlaced(RowsAsGiven, x, y, 8); }, 2, "deinterlaced");
    };
    // Pixel programs made during the paints: the two passes' own, once per device.
    auto programsMadeBy = [&](const std::function<void()>& paints) {
        // The patch is placed anew on each call, so it goes to the device in use at that time. The
        // count is copied out as the return value before the patch goes.
        CountedSlot counted(Device(), OrvaTest::Slots::Device::kCreatePixelShader,
                            reinterpret_cast<void*>(&CountedPixelShader), 0);
        paints();
        return CountedSlot::calls;
    };
    // One program for each of the two passes. The second run makes none, although its frames and
    // canvases are new, so the programs do not depend on them.
    EXPECT_EQ(programsMadeBy(paintBoth), 2);
    EXPECT_EQ(programsMadeBy(paintBoth), 0);
    // The presenter is told of the loss before the device is reset, and of the reset only when the
    // new device is there. Both passes must then make their programs again, so the count is 2 once
    // more.
    m_layer->OnDeviceLost();
    ASSERT_EQ(m_video->ResetDevice(), 0);
    m_layer->OnDeviceReset();
    EXPECT_EQ(programsMadeBy(paintBoth), 2);
    EXPECT_FALSE(m_logging.Logger().Contains(L"failed"));
}

TEST_F(PresenterPasses, ReleasingThePresenterReleasesThePassFrames) {
    const UINT w = 16, h = 8;
    RegisterNotify();
    auto deviceReferences = [this] {
        // Objects created by a D3D11 device hold references to it, so the device's count rises
        // with whatever the presenter keeps and shows anything left behind.
        Device()->AddRef();
        return Device()->Release();
    };
    // Both frames are interlaced. Over the two canvases this gives four paints: two that need both
    // passes, in either direction, and two that need only the deinterlacing.
    ComPtr<IImageFrame> hdr = Frame(DXGI_FORMAT_R10G10B10A2_UNORM, w, h, HdrCode, true);
    ComPtr<IImageFrame> interlaced = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, w, h, RowColour, true);
    ComPtr<DX11Canvas> sdr = CanvasFor(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<DX11Canvas> hdr10 = CanvasFor(w, h, DXGI_FORMAT_R10G10B10A2_UNORM);
    // Taken after the frames and canvases are made and before the presenter exists. They outlive
    // the block below, so their references are in both readings.
    const ULONG before = deviceReferences();
    {
        ComPtr<IImagePresenter> presenter;
        // The test makes its own presenter instead of using the fixture's, because it has to see
        // the last reference to it go at the end of the block.
        ASSERT_EQ(DX11Presenter::CreateInstance(LoggerHolder(), m_context.Get(), presenter.GetAddressOf()), 0);
        ComPtr<IPresentLayer> layer;
        ASSERT_EQ(presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(layer.GetAddressOf())), S_OK);
        for (IImageFrame* frame : {hdr.Get(), interlaced.Get()}) {
            for (DX11Canvas* canvas : {sdr.Get(), hdr10.Get()}) {
                ComPtr<OrvaPlayer::Host::ImageFrameSource> source = Source(frame);
                presenter->SetInputFrame(source.Get(), 0);
                layer->Paint(canvas);
            }
        }
        // Shows that the presenter really holds device objects at this point; without it the final
        // comparison could pass for a presenter that had made nothing.
        EXPECT_GT(deviceReferences(), before);
    }
    EXPECT_EQ(deviceReferences(), before);
}

}  // namespace

namespace {

// A host may leave its own blend state bound on the shared context: none of
// the presenter's draws may mix with it, repaints included, and it is still
// bound afterwards.
TEST_F(PresenterPasses, ABlendStateTheHostLeftBoundMixesIntoNoDraw) {
    // Source and destination are both added in full. A draw that picked up this state over an
    // earlier picture would double it: a green of 125 would become 250.
    D3D11_BLEND_DESC additive = {};
    additive.RenderTarget[0].BlendEnable = TRUE;
    additive.RenderTarget[0].SrcBlend = additive.RenderTarget[0].DestBlend = D3D11_BLEND_ONE;
    additive.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    additive.RenderTarget[0].SrcBlendAlpha = additive.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ONE;
    additive.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    additive.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    ComPtr<ID3D11BlendState> hostState;
    ASSERT_EQ(Device()->CreateBlendState(&additive, hostState.GetAddressOf()), S_OK);
    const FLOAT factor[4] = {};
    // The factor has no effect with D3D11_BLEND_ONE, and the full mask lets every sample through,
    // so the additive state alone could alter the draws.
    Context()->OMSetBlendState(hostState.Get(), factor, 0xFFFFFFFF);

    const UINT w = 64, h = 36;
    Hand(Frame(DXGI_FORMAT_B8G8R8A8_UNORM, w, h, RowColour, true).Get());
    ComPtr<DX11Canvas> canvas = CanvasFor(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
    // The second round matters most: canvas and pass frames already hold the first picture, so any
    // additive draw would brighten it, while the expected image is the same in both rounds.
    for (int paint = 0; paint < 2; ++paint) {
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        ExpectImage(Read(canvas.Get()), [h](UINT x, UINT y) { return Deinterlaced(RowsAsGiven, x, y, h); }, 2,
                    paint ? "repaint" : "first paint");
    }

    ComPtr<ID3D11BlendState> bound;
    FLOAT boundFactor[4];
    UINT mask = 0;
    // OMGetBlendState adds a reference to the state it returns, which `bound` gives back at the
    // end of the test.
    Context()->OMGetBlendState(bound.GetAddressOf(), boundFactor, &mask);
    EXPECT_EQ(bound.Get(), hostState.Get());
    // Puts the default blending back, so the context does not hold on to the additive state during
    // the fixture's teardown.
    Context()->OMSetBlendState(nullptr, factor, 0xFFFFFFFF);
}

}  // namespace
