// The decoder-texture converter through the video doubles: what it asks of
// the video processor, the pixels it produces on both paths, deinterlacing,
// failures of every platform call it makes, reuse of its GPU objects, device
// reset and teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "OrvaResultCodes.h"
#include "convert/DX11VAFrameConverter.h"
#include "device/DX11VideoDevice.h"
#include "image/DX11ImageFrame.h"
#include "host/objects/HostVideoFrame.h"
#include "tests/convert/DXVAFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/PlanarSurfaceDouble.h"
#include "tests/support/VtablePatch.h"

namespace {

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::DXVAFixture;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaTest::PlanarSurfaceDouble;

// A decoded frame as a hardware decoder hands it over: data[0] the decoder's
// texture array, data[1] the slice.
ComPtr<HostVideoFrame> TextureFrame(ID3D11Texture2D* texture, UINT slice, int32_t width, int32_t height) {
    // Attach takes over the reference that CreateTexture hands out instead of adding one, so the
    // frame is destroyed with the last ComPtr. Tests that need a different record change it
    // afterwards through Record().
    return ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateTexture(texture, slice, width, height));
}

// The tests for deinterlacing in the processor set this as its capabilities before they build the
// converter; with 0 instead, the converter has to leave the picture progressive.
constexpr UINT kBlend = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
// About 0.0098 on a channel that runs from 0 to 1, far below the differences the field tests look
// for: blended and unblended rows there lie more than 0.25 apart.
constexpr float kTolerance = 2.5f / 255.0f;  // rounding of the double and of the 8-bit target
constexpr const wchar_t* kOwner = L"DX11VAFrameConverter";

// Googletest builds a new object for each test, so the recordings and arranged failures held by f
// never carry over from one test to the next. Within a test they do accumulate, which is why loops
// compare against an earlier count or expect running totals. Converters are locals of the test
// bodies and so are destroyed before f.
class DXVAConverter : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use f without
    // checking it again.
    void SetUp() override { ASSERT_TRUE(f.Ready()); }

    // Builds a converter whose construction is allowed to fail. The code is preset to 1, so a
    // constructor that never writes its result cannot pass for success, which is 0.
    std::shared_ptr<DX11VAFrameConverter> Make(SIZE size, int32_t* result) {
        *result = 1;
        return std::make_shared<DX11VAFrameConverter>(f.Logger(), f.Device(), size, result);
    }
    // For tests that need a working converter. It uses EXPECT because the ASSERT macros return
    // without a value and so cannot be used in a function that returns one; the test goes on after
    // a failure here.
    std::shared_ptr<DX11VAFrameConverter> Make(SIZE size) {
        int32_t result = 1;
        auto converter = Make(size, &result);
        EXPECT_EQ(result, 0);
        return converter;
    }
    // Returns the live list, oldest blit first, and each further blit grows it. A reference to one
    // of its elements may dangle after the next conversion, so take it afresh after Convert.
    const std::vector<OrvaTest::RecordedBlt>& Blts() { return f.video.VideoContext().blts; }
    // An error of the converter, logged by `operation` (null: the constructor).
    void ExpectLogged(const std::wstring& text, const wchar_t* operation) const { f.ExpectLogged(text, kOwner, operation); }

    // Holds the device, the video doubles and the log that the converter works against. Tests
    // arrange failures in it and read the recorded calls back from it.
    DXVAFixture f;
};

// Checks what the constructor alone asks for, since no frame is converted here. Whatever is
// expected to be empty at the end must therefore be left to the conversion.
TEST_F(DXVAConverter, DescribesTheProcessorAndSetsTheStudioRangeInputColourSpace) {
    auto converter = Make({64, 48});
    f.ExpectContent(64, 48, 30, 1);
    EXPECT_EQ(f.video.processorIndexes, std::vector<UINT>{0});

    auto& context = f.video.VideoContext();
    ASSERT_EQ(context.colorSpaces.size(), 1u);
    EXPECT_EQ(context.colorSpaces[0].stream, 0u);
    // The same value is expected again on the recorded blit of the slice test, where the pixels
    // are also compared with a BT.601 studio range reference.
    EXPECT_EQ(context.colorSpaces[0].value, 0x10u);
    // Frame format and automatic processing depend on the single frame, so construction leaves
    // them alone; the interlaced test checks them on each blit.
    EXPECT_TRUE(context.frameFormats.empty());
    EXPECT_TRUE(context.autoProcessing.empty());
    EXPECT_EQ(context.outputSettings, 0) << "no rectangles, rates or output colour space";
}

// A constructor cannot return a code, so failure travels through the result pointer while the
// object itself still exists. Each arranged failure must give its code and message, leave a
// converter that answers ERR_INVALID_STATE, and leak nothing.
TEST_F(DXVAConverter, ConstructionFailuresAreReportedAndLeaveAConverterThatRefusesFrames) {
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 1);
    for (const auto& c : DXVAFixture::ProcessorFailures()) {
        SCOPED_TRACE(c.name);
        f.Arrange(c);
        // The value given here does not matter, because Make overwrites it with 1 before the
        // constructor runs.
        int32_t result = 0;
        auto converter = Make({32, 16}, &result);
        ASSERT_TRUE(converter);
        f.ExpectReported(c, result, kOwner);

        // Its owner keeps it; a frame given to it anyway is refused, not a crash.
        auto image = f.Image(32, 16);
        auto frame = TextureFrame(surface.Get(), 0, 32, 16);
        EXPECT_EQ(converter->Convert(frame.Get(), image.Get()), ERR_INVALID_STATE);
        ExpectLogged(L"No video processor", L"ConvertWithProcessor");
        // The converter may still hold what it created before the failing step, so it has to go
        // before the references are counted. Counting inside the loop ties a leak to the case
        // named by the trace.
        converter.reset();
        EXPECT_EQ(f.video.references, 0);
    }
}

// Follows one progressive NV12 frame through the whole processor path: slice 3 of the decoder's
// array is copied into a texture of the converter's own, and the processor blits that copy into
// the image. The pixels are checked first, then the copy, then the blit and its views.
TEST_F(DXVAConverter, ConvertsTheFramesSliceThroughTheProcessor) {
    auto converter = Make({64, 32});
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 64, 32, 5);
    auto frame = TextureFrame(surface.Get(), 3, 64, 32);
    auto image = f.Image(64, 32);
    ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);

    // The reference pattern depends on the slice, so reading any slice other than 3 would show up
    // as a pixel error even if the recorded calls looked plausible.
    EXPECT_LE(f.PatternError(image.Get(), 3, false), kTolerance) << "slice 3, BT.601 studio range";
    EXPECT_FALSE(DXVAFixture::NeedsDeinterlace(image.Get()));

    ASSERT_EQ(f.patch->copies.size(), 1u);
    const auto& copy = f.patch->copies[0];
    EXPECT_EQ(copy.source, PlanarSurfaceDouble::From(surface.Get()));
    // In a texture with one mip level the subresource index equals the array slice: mip 0 + slice
    // 3 * 1 level = 3.
    EXPECT_EQ(copy.sourceSubresource, 3u);
    EXPECT_EQ(copy.destinationSubresource, 0u);
    EXPECT_EQ(copy.x, 0u);
    EXPECT_EQ(copy.y, 0u);
    EXPECT_EQ(f.patch->rejectedCopies, 0);
    // The recorded destination is a pointer to a surface double; the checks below dereference it,
    // so a null has to end the test here.
    ASSERT_NE(copy.destination, nullptr);
    EXPECT_EQ(copy.destination->Desc().Width, 64u);
    EXPECT_EQ(copy.destination->Desc().Height, 32u);
    EXPECT_EQ(copy.destination->Desc().Format, DXGI_FORMAT_NV12);
    // The shader path creates shader resource views of this same texture, which needs the shader
    // resource flag, so the flag has to be there even when the processor does the work.
    EXPECT_EQ(copy.destination->Desc().BindFlags, UINT(D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET));
    EXPECT_EQ(copy.destination->Desc().Usage, D3D11_USAGE_DEFAULT);
    EXPECT_EQ(copy.destination->Desc().MipLevels, 1u);
    EXPECT_EQ(copy.destination->Desc().ArraySize, 1u);
    EXPECT_EQ(copy.destination->Desc().SampleDesc.Count, 1u);
    EXPECT_EQ(copy.destination->Desc().CPUAccessFlags, 0u);
    EXPECT_EQ(copy.destination->Desc().MiscFlags, 0u);

    ASSERT_EQ(Blts().size(), 1u);
    const auto& blt = Blts()[0];
    EXPECT_EQ(blt.input, copy.destination) << "the processor reads the copy, never the decoder's surface";
    // The copy has a single slice, so the view and the blit use slice 0 whichever slice the frame
    // came from.
    EXPECT_EQ(blt.inputSlice, 0u);
    EXPECT_EQ(blt.outputFrame, 0u);
    EXPECT_EQ(blt.streamCount, 1u);
    EXPECT_TRUE(blt.stream0.Enable);
    EXPECT_EQ(blt.stream0.OutputIndex, 0u);
    EXPECT_EQ(blt.stream0.InputFrameOrField, 0u);
    EXPECT_EQ(blt.stream0.PastFrames, 0u);
    EXPECT_EQ(blt.stream0.FutureFrames, 0u);
    EXPECT_EQ(blt.frameFormat, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    EXPECT_TRUE(blt.colorSpaceSet);
    EXPECT_EQ(blt.colorSpace, 0x10u);
    ASSERT_EQ(f.video.inputViews.size(), 1u);
    // A FourCC of 0 makes the view use the texture's own format, so the same view setup serves
    // NV12 and P010.
    EXPECT_EQ(f.video.inputViews[0].FourCC, 0u);
    EXPECT_EQ(f.video.inputViews[0].ViewDimension, D3D11_VPIV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(f.video.inputViews[0].Texture2D.MipSlice, 0u);
    EXPECT_EQ(f.video.inputViews[0].Texture2D.ArraySlice, 0u);
    ASSERT_EQ(f.video.outputViews.size(), 1u);
    EXPECT_EQ(f.video.outputViews[0].ViewDimension, D3D11_VPOV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(f.video.outputViews[0].Texture2D.MipSlice, 0u);
}

// The ten-bit counterpart of the slice test: a P010 source with an image created as ten bits. The
// limit is 2.5 steps of a ten-bit channel, about 0.0024, a quarter of kTolerance.
TEST_F(DXVAConverter, ConvertsP010IntoATenBitImage) {
    auto converter = Make({32, 16});
    auto surface = f.DecoderSurface(DXGI_FORMAT_P010, 32, 16, 2);
    auto frame = TextureFrame(surface.Get(), 1, 32, 16);
    auto image = f.Image(32, 16, true);
    ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
    EXPECT_LE(f.PatternError(image.Get(), 1, true), 2.5f / 1023.0f);
}

TEST_F(DXVAConverter, CopiesOnlyThePictureOfAnAlignedDecoderSurface) {
    // Decoders align their surfaces (1920 x 1088 for 1080 rows); the copy
    // texture has the frame's size and the copy must stay inside it.
    auto converter = Make({64, 36});
    // The surface has 48 rows but the picture only 36, so copying the whole subresource would not
    // fit a destination of 36 rows.
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 64, 48, 2);
    auto frame = TextureFrame(surface.Get(), 1, 64, 36);
    auto image = f.Image(64, 36);
    ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
    ASSERT_EQ(f.patch->copies.size(), 1u);
    const auto& copy = f.patch->copies[0];
    EXPECT_EQ(copy.destination->Desc().Height, 36u);
    // Has to hold before the box is read: a copy made without a box covers the whole source
    // subresource and leaves nothing to compare.
    ASSERT_TRUE(copy.hasBox);
    EXPECT_EQ(copy.box.left, 0u);
    EXPECT_EQ(copy.box.top, 0u);
    EXPECT_EQ(copy.box.right, 64u);
    // Right, bottom and back are exclusive, so 36 stands for rows 0 to 35. For the same reason
    // back must be 1 for a flat texture; a box whose back equals its front is empty and copies
    // nothing.
    EXPECT_EQ(copy.box.bottom, 36u);
    EXPECT_EQ(copy.box.front, 0u);
    EXPECT_EQ(copy.box.back, 1u);
    EXPECT_EQ(f.patch->rejectedCopies, 0);
    EXPECT_LE(f.PatternError(image.Get(), 1, false), kTolerance);
}

// One converter takes five frames in a row. It was built for 32x16 but must also accept 48x32
// without being rebuilt, replacing its copy texture and input view when size or format changes and
// at no other time.
TEST_F(DXVAConverter, MakesTheCopyTextureAndItsViewOncePerSizeAndFormat) {
    auto converter = Make({32, 16});
    auto nv12 = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 2);
    auto larger = f.DecoderSurface(DXGI_FORMAT_NV12, 48, 32, 1);
    auto p010 = f.DecoderSurface(DXGI_FORMAT_P010, 48, 32, 1);
    // The decoder surfaces above go through the same counter, so they are subtracted to leave only
    // the converter's own textures.
    const int decoderSurfaces = f.patch->surfacesCreated;
    struct Step {
        ID3D11Texture2D* surface;
        UINT slice;
        int32_t width, height;
        // Running totals after the step, not counts for the step alone.
        int copyTextures, inputViews;
    };
    // Read down the last two columns: 1, 1, 2, 3, 3. Changing only the slice keeps the texture,
    // 32x16 to 48x32 replaces it, NV12 to P010 at an unchanged 48x32 replaces it again, and the
    // repeated last frame reuses it.
    const Step steps[] = {
        {nv12.Get(), 0, 32, 16, 1, 1},  {nv12.Get(), 1, 32, 16, 1, 1},   // same size: reused
        {larger.Get(), 0, 48, 32, 2, 2},                                 // new size
        {p010.Get(), 0, 48, 32, 3, 3},                                   // new format, same size
        {p010.Get(), 0, 48, 32, 3, 3},
    };
    for (const Step& s : steps) {
        auto frame = TextureFrame(s.surface, s.slice, s.width, s.height);
        auto image = f.Image(s.width, s.height, s.surface == p010.Get());
        ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
        EXPECT_EQ(f.patch->surfacesCreated - decoderSurfaces, s.copyTextures);
        EXPECT_EQ(f.video.inputViews.size(), static_cast<size_t>(s.inputViews));
        // Checks the pixels at every step too, so a reused texture that still held the previous
        // frame would be noticed: the first two steps differ only in their slice.
        EXPECT_LE(f.PatternError(image.Get(), s.slice, s.surface == p010.Get()),
                  s.surface == p010.Get() ? 2.5f / 1023.0f : kTolerance);
    }
    EXPECT_EQ(f.patch->rejectedCopies, 0);
    EXPECT_EQ(Blts().size(), 5u);
    EXPECT_EQ(f.video.outputViews.size(), 5u) << "one output view per image";
}

// Reads green only. The field surfaces are compared with references of neutral chroma (128, 128),
// for which red, green and blue are equal, so one channel tells the whole grey value.
float Grey(const OrvaTest::Readback& pixels, UINT x, UINT y) { return OrvaTest::DecodeB8G8R8A8(pixels.Pixel32(x, y)).g; }

// With a processor that can blend, an interlaced frame takes one blit carrying its field order.
// The two cases share a converter and a final progressive frame follows, so the test also covers
// switching between the formats.
TEST_F(DXVAConverter, InterlacedFramesReachTheProcessorWithTheirFieldOrder) {
    // Set before the converter is built, so that the processor it creates already reports this
    // capability.
    f.video.processorCaps = kBlend;
    auto converter = Make({16, 8});
    auto surface = f.FieldSurface(16, 8);
    struct Case {
        int32_t topFieldFirst;
        D3D11_VIDEO_FRAME_FORMAT format;
    };
    for (const Case& c : {Case{1, D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST},
                          Case{0, D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST}}) {
        SCOPED_TRACE(c.topFieldFirst);
        auto frame = TextureFrame(surface.Get(), 0, 16, 8);
        frame->Record().interlaced_frame = 1;
        frame->Record().top_field_first = c.topFieldFirst;
        auto image = f.Image(16, 8);
        // Blits of earlier loop passes are still in the list; the comparison with this count
        // proves that this frame caused exactly one more.
        const size_t before = Blts().size();
        ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
        ASSERT_EQ(Blts().size(), before + 1);
        const auto& blt = Blts().back();
        EXPECT_EQ(blt.frameFormat, c.format);
        EXPECT_FALSE(blt.autoProcessing);
        EXPECT_EQ(blt.stream0.InputFrameOrField, 1u);
        EXPECT_EQ(blt.streamCount, 1u);
        EXPECT_FALSE(DXVAFixture::NeedsDeinterlace(image.Get()));
        const auto pixels = f.Read(image.Get());
        // The progressive check below shows luma 60 in row 2 and 180 in row 3, so a blend gives
        // (60 + 180) / 2 = 120 in both. In studio range that is (120 - 16) / 219, about 0.475,
        // against 0.201 and 0.749 for the unblended rows.
        const float blended = OrvaTest::Bt601(120, 128, 128).g;
        EXPECT_NEAR(Grey(pixels, 3, 2), blended, kTolerance) << "the fields are blended";
        EXPECT_NEAR(Grey(pixels, 3, 3), blended, kTolerance);
    }

    // A progressive frame afterwards is described as progressive again.
    auto frame = TextureFrame(surface.Get(), 0, 16, 8);
    auto image = f.Image(16, 8);
    ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
    const auto& blt = Blts().back();
    // Stream settings stay in force on a video context until they are changed. Unless the
    // converter sets them back, this frame would be blitted as bottom field first, left over from
    // the last pass of the loop.
    EXPECT_EQ(blt.frameFormat, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    EXPECT_TRUE(blt.autoProcessing);
    EXPECT_EQ(blt.stream0.InputFrameOrField, 0u);
    const auto pixels = f.Read(image.Get());
    EXPECT_NEAR(Grey(pixels, 3, 2), OrvaTest::Bt601(60, 128, 128).g, kTolerance);
    EXPECT_NEAR(Grey(pixels, 3, 3), OrvaTest::Bt601(180, 128, 128).g, kTolerance);
}

// Losing the deinterlacing blit must not lose the frame. The converter repeats it as progressive,
// returns success and marks the image, so that deinterlacing can still happen later.
TEST_F(DXVAConverter, AFailedFieldOrderBlitIsRetriedProgressiveAndMarksTheImage) {
    f.video.processorCaps = kBlend;
    auto converter = Make({16, 8});
    auto surface = f.FieldSurface(16, 8);
    auto frame = TextureFrame(surface.Get(), 0, 16, 8);
    frame->Record().interlaced_frame = 1;
    frame->Record().top_field_first = 1;
    // The list supplies results for the coming blits in order. Its one entry is used up by the
    // field order attempt, so the retry succeeds.
    f.video.VideoContext().bltResults = {E_FAIL};
    auto image = f.Image(16, 8);
    ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);

    ASSERT_EQ(Blts().size(), 2u);
    EXPECT_EQ(Blts()[0].frameFormat, D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST);
    EXPECT_EQ(Blts()[1].stream0.InputFrameOrField, 0u);
    EXPECT_EQ(Blts()[1].frameFormat, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    EXPECT_TRUE(DXVAFixture::NeedsDeinterlace(image.Get()));
    ExpectLogged(L"VideoProcessorBlt failed: hr = 0x80004005\r\n", L"ConvertWithProcessor");
    // The failure is logged although Convert returns 0. The qr value is ERR_VP_BLT printed as
    // 32-bit hexadecimal: 0xFFFFB43B is -19397.
    ExpectLogged(L"ConvertWithProcessor failed: qr = 0xFFFFB43B", L"Convert");
    const auto pixels = f.Read(image.Get());
    // Row 3 separates the two outcomes: 180 gives about 0.749, whereas a blend with the 60 of the
    // neighbouring rows would give about 0.475.
    EXPECT_NEAR(Grey(pixels, 3, 3), OrvaTest::Bt601(180, 128, 128).g, kTolerance) << "the progressive picture";
}

// The processor offers no blending, so the converter does not try a field order blit at all. It
// makes the progressive picture at once and passes the deinterlacing on through the image's mark.
TEST_F(DXVAConverter, WithoutBlendDeinterlacingTheProgressivePictureIsMarkedForThePresenter) {
    f.video.processorCaps = 0;
    auto converter = Make({16, 8});
    auto surface = f.FieldSurface(16, 8);
    auto frame = TextureFrame(surface.Get(), 0, 16, 8);
    frame->Record().interlaced_frame = 1;
    frame->Record().top_field_first = 1;
    auto image = f.Image(16, 8);
    ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
    ASSERT_EQ(Blts().size(), 1u) << "one pass: the processor cannot deinterlace";
    EXPECT_EQ(Blts()[0].frameFormat, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    // The blit above ran as progressive although no call set a frame format, so progressive is
    // what the stream starts with here.
    EXPECT_TRUE(f.video.VideoContext().frameFormats.empty());
    EXPECT_TRUE(DXVAFixture::NeedsDeinterlace(image.Get()));
    // A missing capability is not an error: neither construction nor this conversion may log
    // anything.
    EXPECT_EQ(f.logging.Logger().Messages().size(), 0u);

    // When that blit fails too the frame fails.
    f.video.VideoContext().bltResults = {E_FAIL};
    auto failed = f.Image(16, 8);
    // The blit that fails here is already the progressive one, so nothing is left to fall back to
    // and the code reaches the caller, unlike after a failed field order blit.
    EXPECT_EQ(converter->Convert(frame.Get(), failed.Get()), ERR_VP_BLT);
    ExpectLogged(L"ConvertWithProcessor failed: qr = 0xFFFFB43B", L"Convert");
}

// The setting overrides both ways of deinterlacing. The processor could blend here, yet the blit
// is progressive, and the image is not marked either, so the fields stay woven as they were
// decoded.
TEST_F(DXVAConverter, WithDeinterlacingOffInterlacedFramesAreConvertedAsTheyAre) {
    f.video.processorCaps = kBlend;
    auto converter = Make({16, 8});
    converter->SetDeinterlace(false);
    auto surface = f.FieldSurface(16, 8);
    auto frame = TextureFrame(surface.Get(), 0, 16, 8);
    frame->Record().interlaced_frame = 1;
    auto image = f.Image(16, 8);
    ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
    ASSERT_EQ(Blts().size(), 1u);
    EXPECT_EQ(Blts()[0].frameFormat, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    EXPECT_FALSE(DXVAFixture::NeedsDeinterlace(image.Get()));
}

// The frames are marked interlaced and the processor can blend, yet with shader conversion on
// there must be no blit and no mark on the image. Every pixel is compared, for NV12 and then for
// P010, with the same converter.
TEST_F(DXVAConverter, ShaderConversionDrawsBothFormatsWithoutTheProcessor) {
    f.video.processorCaps = kBlend;
    auto converter = Make({32, 16});
    converter->SetShaderConversion(true);
    for (DXGI_FORMAT format : {DXGI_FORMAT_NV12, DXGI_FORMAT_P010}) {
        SCOPED_TRACE(format);
        const bool tenBit = format == DXGI_FORMAT_P010;
        // One chroma value for the whole frame: the program samples the half
        // size plane bilinearly, so only then is every pixel's reference exact.
        auto surface = f.DecoderSurface(format, 32, 16, 2);
        PlanarSurfaceDouble* planes = PlanarSurfaceDouble::From(surface.Get());
        // P010 keeps its ten bits in the upper part of a 16-bit word, hence the shift by 6. An
        // 8-bit code becomes the matching ten-bit one by multiplying by 4: 90 gives 360, stored as
        // 360 << 6 = 23040, and 200 gives 800, stored as 51200, which still fits 16 bits.
        const uint16_t shift = tenBit ? 6 : 0;
        const uint16_t scale = tenBit ? 4 : 1;
        // The chroma plane has half the size in both directions, 16x8 for a 32x16 picture. Only
        // slice 1, the one the frame names, is overwritten.
        for (UINT cy = 0; cy < 8; ++cy)
            for (UINT cx = 0; cx < 16; ++cx)
                planes->SetChroma(1, cx, cy, static_cast<uint16_t>((90 * scale) << shift),
                                  static_cast<uint16_t>((200 * scale) << shift));
        auto frame = TextureFrame(surface.Get(), 1, 32, 16);
        frame->Record().interlaced_frame = 1;
        frame->Record().top_field_first = 1;
        auto image = f.Image(32, 16, tenBit);
        ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
        EXPECT_TRUE(Blts().empty());
        EXPECT_FALSE(DXVAFixture::NeedsDeinterlace(image.Get())) << "the program does not deinterlace";

        const auto pixels = f.Read(image.Get());
        // Collects the largest error over all pixels and channels, so a wrong picture gives one
        // failure instead of hundreds.
        float worst = 0;
        for (UINT y = 0; y < 16; ++y) {
            for (UINT x = 0; x < 32; ++x) {
                // The reference takes plain ten-bit codes: the scale is applied but not the shift,
                // which belongs only to the way P010 is stored.
                const auto expected = OrvaTest::Bt601(OrvaTest::PatternLuma(1, x, y) * scale, 90 * scale, 200 * scale,
                                                      tenBit ? 10 : 8);
                const auto got = tenBit ? OrvaTest::DecodeR10G10B10A2(pixels.Pixel32(x, y))
                                        : OrvaTest::DecodeB8G8R8A8(pixels.Pixel32(x, y));
                worst = std::max({worst, std::abs(got.r - expected.r), std::abs(got.g - expected.g),
                                  std::abs(got.b - expected.b)});
            }
        }
        EXPECT_LE(worst, kTolerance);
    }
    // The format changes between the two passes, so there are two copy textures, each with a view
    // of its luma plane and one of its chroma plane: 2 * 2 = 4.
    EXPECT_EQ(f.patch->planeViewsCreated, 4) << "two plane views per copy texture";
}

// Three conversions of equal size and format go through one converter. Buffers and plane views
// must be made for the first only, though each frame gets a new image.
TEST_F(DXVAConverter, ShaderPathReusesItsViewsAndQuad) {
    auto converter = Make({32, 16});
    converter->SetShaderConversion(true);
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 1);
    // Vertex and constant buffers made, counted apart.
    static int s_buffers[2] = {};
    // Statics outlive the test, so they are cleared for the case that it runs more than once in a
    // process.
    s_buffers[0] = s_buffers[1] = 0;
    using CreateBuffer = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_BUFFER_DESC*,
                                                     const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer**);
    // The replacement has to be a plain function pointer, so the lambda can capture nothing and
    // reaches the counters and the original through statics.
    static CreateBuffer s_original = nullptr;
    OrvaTest::VtablePatch counting(
        f.D3D(), OrvaTest::Slots::Device::kCreateBuffer,
        reinterpret_cast<void*>(+[](ID3D11Device* self, const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                    ID3D11Buffer** buffer) -> HRESULT {
            // Index 1 counts constant buffers and index 0 everything else, which on this path is
            // the vertex buffer of the quad.
            ++s_buffers[(desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) ? 1 : 0];
            return s_original(self, desc, data, buffer);
        }));
    // The patch is already in place when this is set, so no buffer may be created between the two
    // statements; the replacement would call a null pointer.
    s_original = counting.OriginalAs<CreateBuffer>();
    for (int i = 0; i < 3; ++i) {
        auto frame = TextureFrame(surface.Get(), 0, 32, 16);
        auto image = f.Image(32, 16);
        ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
    }
    EXPECT_EQ(s_buffers[0], 1) << "one quad";
    EXPECT_EQ(s_buffers[1], 1) << "one buffer of colour constants";
    EXPECT_EQ(f.patch->planeViewsCreated, 2);
}

// What the shader path asks of the device and the context, seen through
// their tables: programs made, draws, and the depth of the device's
// multithread protection.
struct ShaderPathCalls {
    int pixelShaders = 0;
    int draws = 0;
    // Draws issued while the depth was zero or less, that is outside any Enter and Leave pair.
    int unprotectedDraws = 0;
    // The current nesting depth, not a total: Enter raises it and Leave lowers it, so it has to
    // end at 0.
    int protection = 0;
};
// The replacements below are free functions with fixed signatures, so they find their counts here.
// They do not check for null: it must point to a live object before a hooked call is made.
ShaderPathCalls* g_calls = nullptr;
using CreatePixelShaderFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const void*, SIZE_T, ID3D11ClassLinkage*,
                                                        ID3D11PixelShader**);
using DrawFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, UINT, UINT);
using ProtectionFn = void(STDMETHODCALLTYPE*)(ID3D10Multithread*);
// The functions the patches displaced. Each is filled right after its patch is installed and
// before the converter runs, since the replacements forward to it unconditionally.
CreatePixelShaderFn g_createPixelShader = nullptr;
DrawFn g_draw = nullptr;
ProtectionFn g_enter = nullptr;
ProtectionFn g_leave = nullptr;

HRESULT STDMETHODCALLTYPE CountPixelShader(ID3D11Device* self, const void* code, SIZE_T size, ID3D11ClassLinkage* linkage,
                                           ID3D11PixelShader** shader) {
    ++g_calls->pixelShaders;
    return g_createPixelShader(self, code, size, linkage, shader);
}
void STDMETHODCALLTYPE CountDraw(ID3D11DeviceContext* self, UINT vertices, UINT start) {
    ++g_calls->draws;
    // Judged at the moment of the draw, because balanced totals at the end would not show a draw
    // placed before Enter or after Leave.
    if (g_calls->protection <= 0) ++g_calls->unprotectedDraws;
    g_draw(self, vertices, start);
}
// Counts only after the real Enter has returned, and CountLeave counts before the real Leave, so
// the depth changes only while the protection is held.
void STDMETHODCALLTYPE CountEnter(ID3D10Multithread* self) {
    g_enter(self);
    ++g_calls->protection;
}
void STDMETHODCALLTYPE CountLeave(ID3D10Multithread* self) {
    --g_calls->protection;
    g_leave(self);
}

// Converts one image with the processor and three with the shader while the tables are watched.
// The surface, the images and the host's target are made before the tables are patched, so the
// counts belong to the converter.
TEST_F(DXVAConverter, ShaderPathLoadsItsProgramsOnceAndDrawsUnderTheProtectionRestoringTheTarget) {
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 1);
    std::vector<ComPtr<IImageFrame>> images;
    for (int i = 0; i < 4; ++i) images.push_back(f.Image(32, 16));
    // The host's own render target, bound before the conversions.
    auto host = f.Image(8, 8);
    ComPtr<ID3D11Texture2D> hostTexture;
    // The image hands out its texture with a reference that the ComPtr then owns; the host's view
    // is made on that texture.
    host->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(hostTexture.GetAddressOf()));
    ComPtr<ID3D11RenderTargetView> hostTarget;
    ASSERT_EQ(f.D3D()->CreateRenderTargetView(hostTexture.Get(), nullptr, hostTarget.GetAddressOf()), S_OK);
    ID3D11RenderTargetView* bound = hostTarget.Get();
    f.Context()->OMSetRenderTargets(1, &bound, nullptr);

    ComPtr<ID3D10Multithread> multithread;
    ASSERT_EQ(f.Context()->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(multithread.GetAddressOf())),
              S_OK);
    ShaderPathCalls calls;
    // Comes before the first patch, so the replacements never run without somewhere to count.
    g_calls = &calls;
    OrvaTest::VtablePatch pixelShaders(f.D3D(), OrvaTest::Slots::Device::kCreatePixelShader,
                                       reinterpret_cast<void*>(&CountPixelShader));
    g_createPixelShader = pixelShaders.OriginalAs<CreatePixelShaderFn>();
    OrvaTest::VtablePatch draws(f.Context(), OrvaTest::Slots::Context::kDraw, reinterpret_cast<void*>(&CountDraw));
    g_draw = draws.OriginalAs<DrawFn>();
    OrvaTest::VtablePatch enter(multithread.Get(), OrvaTest::Slots::Multithread::kEnter, reinterpret_cast<void*>(&CountEnter));
    g_enter = enter.OriginalAs<ProtectionFn>();
    OrvaTest::VtablePatch leave(multithread.Get(), OrvaTest::Slots::Multithread::kLeave, reinterpret_cast<void*>(&CountLeave));
    g_leave = leave.OriginalAs<ProtectionFn>();

    auto converter = Make({32, 16});
    auto frame = TextureFrame(surface.Get(), 0, 32, 16);
    ASSERT_EQ(converter->Convert(frame.Get(), images[0].Get()), 0);
    EXPECT_EQ(calls.pixelShaders, 0) << "the processor path loads no program";
    converter->SetShaderConversion(true);
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(converter->Convert(frame.Get(), images[i].Get()), 0);
        // The limit is wide on purpose: the chroma of the pattern varies and the program samples
        // it bilinearly, so the reference is not exact at every pixel. Exact colours are checked
        // by the test that uses one chroma value for the frame.
        EXPECT_LE(f.PatternError(images[i].Get(), 0, false), 0.2f);
    }
    EXPECT_EQ(calls.pixelShaders, 1) << "loaded on the first shader conversion only";
    EXPECT_EQ(calls.draws, 3);
    EXPECT_EQ(calls.unprotectedDraws, 0);
    EXPECT_EQ(calls.protection, 0) << "every Enter has its Leave";

    ComPtr<ID3D11RenderTargetView> after;
    // Adds a reference to the bound view, which the ComPtr releases. If the converter left its own
    // target bound, the host's next draw would go into the converted image.
    f.Context()->OMGetRenderTargets(1, after.GetAddressOf(), nullptr);
    EXPECT_EQ(after.Get(), hostTarget.Get());
    g_calls = nullptr;
}

// Platform calls of one conversion that fail: each gives its code and its
// message, and the next frame converts again.
TEST_F(DXVAConverter, FailedPlatformCallsGiveTheirCodesAndTheNextFrameConverts) {
    struct Case {
        const char* name;
        bool shader;
        // Receives the fixture as a parameter, so the table's lambdas need no capture.
        std::function<void(DXVAFixture&)> arrange;
        int32_t result;
        std::vector<std::pair<std::wstring, const wchar_t*>> messages;  // text, operation
    };
    // Failures inside ConvertWithProcessor or ConvertWithShader give two messages: the platform
    // call's own, then the one from Convert with the resulting code. The copy texture is made by
    // Convert itself, so that case has a single message.
    const Case cases[] = {
        {"copy texture", false, [](DXVAFixture& f) { f.patch->surfaceResults = {E_OUTOFMEMORY}; }, ERR_CREATE_RESOURCE,
         {{L"CreateTexture2D failed: hr = 0x8007000E", L"Convert"}}},
        {"output view", false, [](DXVAFixture& f) { f.video.outputViewResults = {E_INVALIDARG}; }, ERR_VP_VIEW,
         {{L"CreateVideoProcessorOutputView failed: hr = 0x80070057\r\n", L"ConvertWithProcessor"},
          {L"ConvertWithProcessor failed: qr = 0xFFFFB43C", L"Convert"}}},
        {"input view", false, [](DXVAFixture& f) { f.video.inputViewResults = {E_INVALIDARG}; }, ERR_VP_VIEW,
         {{L"CreateVideoProcessorInputView failed: hr = 0x80070057\r\n", L"ConvertWithProcessor"},
          {L"ConvertWithProcessor failed: qr = 0xFFFFB43C", L"Convert"}}},
        {"blit", false, [](DXVAFixture& f) { f.video.VideoContext().bltResults = {E_FAIL}; }, ERR_VP_BLT,
         {{L"VideoProcessorBlt failed: hr = 0x80004005\r\n", L"ConvertWithProcessor"},
          {L"ConvertWithProcessor failed: qr = 0xFFFFB43B", L"Convert"}}},
        {"plane view", true, [](DXVAFixture& f) { f.patch->planeViewResults = {E_OUTOFMEMORY}; }, ERR_CREATE_RESOURCE,
         {{L"CreateShaderResourceView failed: hr = 0x8007000E", L"ConvertWithShader"},
          {L"ConvertWithShader failed: qr = 0xFFFFB3AA", L"Convert"}}},
    };
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new converter per case matters: one that had already converted would reuse its copy
        // texture and views, and the arranged creation failure would not be met.
        auto converter = Make({32, 16});
        converter->SetShaderConversion(c.shader);
        f.logging.Logger().ClearMessages();
        // Arranged only after construction, so the failure falls on the conversion and not on
        // building the processor.
        c.arrange(f);
        auto frame = TextureFrame(surface.Get(), 0, 32, 16);
        auto image = f.Image(32, 16);
        EXPECT_EQ(converter->Convert(frame.Get(), image.Get()), c.result);
        for (const auto& message : c.messages) ExpectLogged(message.first, message.second);

        auto next = f.Image(32, 16);
        // The arranged result is used up, so the same converter must now create whatever was
        // missing. This fails if it remembered a half-made set of objects from the first attempt.
        EXPECT_EQ(converter->Convert(frame.Get(), next.Get()), 0);
        EXPECT_LE(f.PatternError(next.Get(), 0, false), c.shader ? 0.2f : kTolerance);
        converter.reset();
        EXPECT_EQ(f.video.references, 0) << "views made before the failure are released";
    }
}

// Each case spoils one field of an otherwise valid frame, and the converter has to notice before
// it touches the decoder's texture. The image is valid throughout, so the refusal can only come
// from the frame.
TEST_F(DXVAConverter, BadFrameRecordsAreRefusedWithAMessage) {
    auto converter = Make({32, 16});
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 2);
    OrvaTest::D3DTestDevice other;
    ASSERT_TRUE(other.Valid());
    // Same format, size, slice count and binding as the valid surface, so the device that owns it
    // is the only thing left to object to.
    CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_NV12, 32, 16, 2, 1, D3D11_BIND_DECODER);
    ComPtr<ID3D11Texture2D> foreign;
    ASSERT_EQ(other.Device()->CreateTexture2D(&desc, nullptr, foreign.GetAddressOf()), S_OK);
    struct Case {
        const char* name;
        std::function<void(HostVideoFrame&)> arrange;
        int32_t result;
        const wchar_t* message;
    };
    // The slice travels as a pointer value in data[1]. With two slices the valid values are 0 and
    // 1, so 2 is the smallest one to be refused and tests the boundary itself.
    const Case cases[] = {
        {"record refused", [](HostVideoFrame& frame) { frame.SetRecordFailure(ERR_FAILED); }, ERR_FAILED,
         L"GetAVFrame failed: qr = -19543"},
        {"no texture", [](HostVideoFrame& frame) { frame.Record().data[0] = nullptr; }, ERR_INVALID_ARGUMENT,
         L"No decoder texture"},
        {"slice beyond the array",
         [](HostVideoFrame& frame) { frame.Record().data[1] = reinterpret_cast<uint8_t*>(uintptr_t{2}); },
         ERR_INVALID_ARGUMENT, L"Texture array slice 2 outside the decoder's 2"},
        {"no size", [](HostVideoFrame& frame) { frame.Record().height = 0; }, ERR_INVALID_ARGUMENT,
         L"Invalid frame size: 32x0"},
        {"surface of another device",
         [&](HostVideoFrame& frame) { frame.Record().data[0] = reinterpret_cast<uint8_t*>(foreign.Get()); },
         ERR_INVALID_ARGUMENT, L"Decoder texture of another device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.logging.Logger().ClearMessages();
        auto frame = TextureFrame(surface.Get(), 0, 32, 16);
        c.arrange(*frame);
        auto image = f.Image(32, 16);
        EXPECT_EQ(converter->Convert(frame.Get(), image.Get()), c.result);
        ExpectLogged(c.message, L"Convert");
        // The list is not cleared between the cases, so it also shows that no earlier case copied
        // anything.
        EXPECT_TRUE(f.patch->copies.empty()) << "nothing is copied from a record that was refused";
    }
}

// Stand in for the device's creation calls. Like a real failing call they clear the output
// pointer, so the caller cannot mistake an old value for a new object.
HRESULT STDMETHODCALLTYPE RefuseVertexShader(ID3D11Device*, const void*, SIZE_T, ID3D11ClassLinkage*,
                                             ID3D11VertexShader** shader) {
    *shader = nullptr;
    return E_OUTOFMEMORY;
}
HRESULT STDMETHODCALLTYPE RefuseInputLayout(ID3D11Device*, const D3D11_INPUT_ELEMENT_DESC*, UINT, const void*, SIZE_T,
                                            ID3D11InputLayout** layout) {
    *layout = nullptr;
    return E_OUTOFMEMORY;
}
HRESULT STDMETHODCALLTYPE RefusePixelShader(ID3D11Device*, const void*, SIZE_T, ID3D11ClassLinkage*,
                                            ID3D11PixelShader** shader) {
    *shader = nullptr;
    return E_OUTOFMEMORY;
}
// Refuses every buffer whatever its binding, so the path stops at the first one it asks for, which
// the case table names as the vertex buffer.
HRESULT STDMETHODCALLTYPE RefuseBuffer(ID3D11Device*, const D3D11_BUFFER_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                       ID3D11Buffer** buffer) {
    *buffer = nullptr;
    return E_OUTOFMEMORY;
}

// Each creation of the program path fails once: its message and the
// conversion's, and the next frame loads and converts.
TEST_F(DXVAConverter, ProgramFailuresOfTheShaderPath) {
    struct Case {
        const char* name;
        size_t slot;
        void* replacement;
        const wchar_t* message;
        const wchar_t* operation;
    };
    // The pixel program's message prints its code as a signed decimal: -2147024882 is the same
    // E_OUTOFMEMORY as 0x8007000E in the others.
    const Case cases[] = {
        {"vertex program", OrvaTest::Slots::Device::kCreateVertexShader, reinterpret_cast<void*>(&RefuseVertexShader),
         L"CreateVertexShader failed: hr = 0x8007000E", L"LoadNV12toRGBShader"},
        {"input layout", OrvaTest::Slots::Device::kCreateInputLayout, reinterpret_cast<void*>(&RefuseInputLayout),
         L"CreateInputLayout failed: hr = 0x8007000E", L"LoadNV12toRGBShader"},
        {"pixel program", OrvaTest::Slots::Device::kCreatePixelShader, reinterpret_cast<void*>(&RefusePixelShader),
         L"CreatePixelShader failed hr =-2147024882", L"LoadNV12toRGBShader"},
        {"vertex buffer", OrvaTest::Slots::Device::kCreateBuffer, reinterpret_cast<void*>(&RefuseBuffer),
         L"ID3D11Device::CreateBuffer failed: hr = 0x8007000E", L"ConvertWithShader"},
    };
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Programs and buffers are kept once made, so each case needs a converter that has not
        // loaded them yet.
        auto converter = Make({32, 16});
        converter->SetShaderConversion(true);
        auto frame = TextureFrame(surface.Get(), 0, 32, 16);
        auto image = f.Image(32, 16);
        f.logging.Logger().ClearMessages();
        {
            // The patch lasts for this block only. Once it is gone the device creates objects
            // normally again, which the second conversion below relies on.
            OrvaTest::VtablePatch failing(f.D3D(), c.slot, c.replacement);
            EXPECT_EQ(converter->Convert(frame.Get(), image.Get()), ERR_CREATE_RESOURCE);
        }
        ExpectLogged(c.message, c.operation);
        ExpectLogged(L"ConvertWithShader failed: qr = 0xFFFFB3AA", L"Convert");
        // Exactly the two messages above: the failed call is reported once and the conversion
        // once, with nothing repeated on the way up.
        EXPECT_EQ(f.logging.Logger().Messages().size(), 2u);

        auto next = f.Image(32, 16);
        EXPECT_EQ(converter->Convert(frame.Get(), next.Get()), 0);
        EXPECT_LE(f.PatternError(next.Get(), 0, false), 0.2f);
    }
}

// Uses the old converter once, resets the device and destroys that converter afterwards, then runs
// a full conversion on the new device with a second one.
TEST_F(DXVAConverter, AConverterBuiltAfterADeviceResetWorksOnTheNewDevice) {
    auto old = Make({32, 16});
    {
        auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 1);
        auto frame = TextureFrame(surface.Get(), 0, 32, 16);
        auto image = f.Image(32, 16);
        ASSERT_EQ(old->Convert(frame.Get(), image.Get()), 0);
    }
    // Keeps the old device alive across the reset. Otherwise the new one could be allocated at the
    // same address and the comparison below would prove nothing.
    ComPtr<ID3D11Device> before(f.D3D());
    ASSERT_EQ(f.Device()->ResetDevice(), 0);
    // The processer drops its converter on loss; the old one goes cleanly
    // even after the reset.
    old.reset();

    ComPtr<ID3D11Device> now;
    ASSERT_EQ(f.Device()->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(now.GetAddressOf())),
              0);
    ASSERT_NE(now, before);
    auto fresh = Make({32, 16});
    // Surface, image and readback are all made directly on the new device, because the converter
    // refuses a decoder texture that belongs to another one.
    CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_NV12, 32, 16, 1, 1, D3D11_BIND_DECODER);
    ComPtr<ID3D11Texture2D> surface;
    ASSERT_EQ(now->CreateTexture2D(&desc, nullptr, surface.GetAddressOf()), S_OK);
    // Luma 235 with neutral chroma is studio range white: (235 - 16) / 219 = 1. The 8-bit output
    // pixel must therefore be 0xFFFFFFFF exactly, with no tolerance needed.
    PlanarSurfaceDouble::From(surface.Get())->Fill(0, 235, 128, 128);
    CD3D11_TEXTURE2D_DESC imageDesc(DXGI_FORMAT_B8G8R8A8_UNORM, 32, 16, 1, 1,
                                    D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11Texture2D> output;
    ASSERT_EQ(now->CreateTexture2D(&imageDesc, nullptr, output.GetAddressOf()), S_OK);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(DX11ImageFrame::CreateInstance(output.Get(), now.Get(), 32, 16, image.GetAddressOf()), 0);
    auto frame = TextureFrame(surface.Get(), 0, 32, 16);
    ASSERT_EQ(fresh->Convert(frame.Get(), image.Get()), 0);
    ComPtr<ID3D11DeviceContext> context;
    now->GetImmediateContext(context.GetAddressOf());
    const auto pixels = OrvaTest::ReadTexture(now.Get(), context.Get(), output.Get());
    EXPECT_EQ(pixels.Pixel32(5, 5), 0xFFFFFFFFu);
}

TEST_F(DXVAConverter, TeardownReleasesEverythingItMade) {
    // The count of live surfaces covers the whole process, so the test compares with this starting
    // value and not with zero.
    const long surfaces = PlanarSurfaceDouble::Live();
    {
        f.video.processorCaps = kBlend;
        auto converter = Make({32, 16});
        auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 1);
        // Runs both paths in one converter, so the objects of the processor path and those of the
        // shader path are all present at teardown.
        for (bool shader : {false, true}) {
            converter->SetShaderConversion(shader);
            auto frame = TextureFrame(surface.Get(), 0, 32, 16);
            frame->Record().interlaced_frame = 1;
            auto image = f.Image(32, 16);
            ASSERT_EQ(converter->Convert(frame.Get(), image.Get()), 0);
        }
        // Shows that the converter does hold references at this point; without it the zero
        // expected after the block could be met by a count that never moved.
        EXPECT_GT(f.video.references, 0);
        // The decoder surface and one copy texture. Size and format stay the same, so the shader
        // path uses the copy the processor path made and adds no third surface.
        EXPECT_EQ(PlanarSurfaceDouble::Live(), surfaces + 2);
    }
    EXPECT_EQ(f.video.references, 0) << "context, enumerator, processor and views";
    EXPECT_EQ(PlanarSurfaceDouble::Live(), surfaces) << "the copy texture";
}

// Null arguments and foreign objects are programming errors and end the process instead of
// returning a code. Googletest runs suites whose names end in DeathTest before the others, so the
// suffix should stay.
TEST(DXVAConverterDeathTest, ABrokenCallerIsAFatalError) {
    DXVAFixture f;
    ASSERT_TRUE(f.Ready());
    int32_t result = 0;
    auto converter = std::make_shared<DX11VAFrameConverter>(f.Logger(), f.Device(), SIZE{32, 16}, &result);
    auto image = f.Image(32, 16);
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 32, 16, 1);
    auto frame = TextureFrame(surface.Get(), 0, 32, 16);
    // Matched as a regular expression against what the dying process writes to stderr. The doubled
    // backslash makes the parenthesis literal, and the text has to name both the class and
    // Convert.
    const char* fatal = "OnFatalError: DX11VAFrameConverter\\(.*DX11VAFrameConverter::Convert";
    // Each statement runs in a child process, so the converter, image and frame of this process
    // are unaffected and serve the next check as well.
    EXPECT_EXIT(converter->Convert(nullptr, image.Get()), testing::ExitedWithCode(3), fatal);
    EXPECT_EXIT(converter->Convert(frame.Get(), nullptr), testing::ExitedWithCode(3), fatal);
    // A frame that is no decoded frame.
    EXPECT_EXIT(converter->Convert(reinterpret_cast<IVideoFrame*>(image.Get()), image.Get()), testing::ExitedWithCode(3),
                fatal);
    // Here the constructor is the call that must end the process, so the pattern names the class
    // but not Convert.
    EXPECT_EXIT(std::make_shared<DX11VAFrameConverter>(f.Logger(), nullptr, SIZE{32, 16}, &result),
                testing::ExitedWithCode(3), "OnFatalError: DX11VAFrameConverter\\(.*DX11VAFrameConverter");
}

}  // namespace
