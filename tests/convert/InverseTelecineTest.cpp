// The inverse telecine processer through the video doubles: how it
// describes its processor, the field order of each blit, its failures and
// its teardown.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "OrvaResultCodes.h"
#include "convert/DX11InverseTelecineProcesser.h"
#include "tests/convert/DXVAFixture.h"
#include "tests/support/PlanarSurfaceDouble.h"

namespace {

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::DXVAFixture;
using OrvaTest::PlanarSurfaceDouble;

// The value the capability field needs for creation to succeed: the case named "no blend
// deinterlacing" below ends in ERR_VP_CREATE instead. Tests that go on to blit set it before they
// call Make.
constexpr UINT kBlend = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
// Two and a half steps of an 8-bit channel, about 0.0098, because the decoded pixels are compared
// as floats.
constexpr float kTolerance = 2.5f / 255.0f;
// The class name that reported and logged failures are expected to carry.
constexpr const wchar_t* kOwner = L"DX11InverseTelecineProcesser";

class InverseTelecine : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the doubles
    // without checking them again.
    void SetUp() override { ASSERT_TRUE(f.Ready()); }

    // Hands back whatever Create stored, with its code in `result`. The code is preset to 1, so a
    // Create that never wrote it could not pass for success, which is 0.
    std::shared_ptr<DX11InverseTelecineProcesser> Make(SIZE size, int32_t* result) {
        std::shared_ptr<DX11InverseTelecineProcesser> processer;
        *result = 1;
        DX11InverseTelecineProcesser::Create(&processer, f.Logger(), f.Device(), size, result);
        return processer;
    }
    // For tests that need a working processer. The check is not fatal, so the pointer is returned
    // even when the code was wrong.
    std::shared_ptr<DX11InverseTelecineProcesser> Make(SIZE size) {
        int32_t result = 1;
        auto processer = Make(size, &result);
        EXPECT_EQ(result, 0);
        return processer;
    }
    // The returned ComPtr owns the reference. As a temporary in a call to Process it lives until
    // the full expression ends, so the raw pointer taken from it stays valid throughout the call.
    static ComPtr<ID3D11Texture2D> TextureOf(IImageFrame* image) {
        ComPtr<ID3D11Texture2D> texture;
        image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
        return texture;
    }
    const std::vector<OrvaTest::RecordedBlt>& Blts() { return f.video.VideoContext().blts; }

    // Declared in the fixture, so it outlives the processers, which are locals of the test bodies.
    // Their destructors still find the doubles there to count the releases.
    DXVAFixture f;
};

TEST_F(InverseTelecine, DescribesADoubleRateProcessorWithoutAutomaticProcessing) {
    f.video.processorCaps = kBlend;
    auto processer = Make({64, 48});
    ASSERT_TRUE(processer);
    // The same size that was given to Make, with 60 against 30 as the doubled rate of the test's
    // name.
    f.ExpectContent(64, 48, 60, 30);
    // Comparing the whole vector checks two things: the index used was 0, and just one processor
    // was made.
    EXPECT_EQ(f.video.processorIndexes, std::vector<UINT>{0});
    auto& context = f.video.VideoContext();
    // The count is asserted first, because the next lines index the first element and would read
    // past an empty vector.
    ASSERT_EQ(context.colorSpaces.size(), 1u);
    EXPECT_EQ(context.colorSpaces[0].stream, 0u);
    EXPECT_EQ(context.colorSpaces[0].value, 0x10u);
    // Drivers may apply processing of their own to a stream unless told otherwise, so one explicit
    // call with FALSE for stream 0 is expected.
    ASSERT_EQ(context.autoProcessing.size(), 1u);
    EXPECT_EQ(context.autoProcessing[0].stream, 0u);
    EXPECT_EQ(context.autoProcessing[0].value, 0u);
    EXPECT_EQ(context.outputSettings, 0);
    EXPECT_EQ(f.logging.Logger().Messages().size(), 0u);
}

TEST_F(InverseTelecine, CreationFailuresAreReportedAndTheObjectStillExists) {
    auto cases = DXVAFixture::ProcessorFailures();
    // Both HRESULTs succeed in this added case, so the expected error comes from the missing blend
    // capability and not from a refused call.
    cases.push_back({"no blend deinterlacing", true, true, S_OK, S_OK, false, 0, ERR_VP_CREATE,
                     L"VideoProcessor unsupport InverseTelecine\r\n", L"CreateVideoProcessor"});
    auto input = f.FieldSurface(16, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.Arrange(c);
        // Make overwrites this 0 with 1 before it calls Create, so the starting value has no
        // effect on the check.
        int32_t result = 0;
        auto processer = Make({16, 8}, &result);
        // Creation reports failure through `result`, not through an empty pointer; the checks
        // below depend on having the object.
        ASSERT_TRUE(processer);
        f.ExpectReported(c, result, kOwner);
        // Its owner never asks such a processer to blit; if it did, it is
        // refused, even when a processor was made that cannot deinterlace.
        auto image = f.Image(16, 8);
        EXPECT_EQ(processer->Process(input.Get(), TextureOf(image.Get()).Get(),
                                     D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST),
                  ERR_INVALID_STATE);
        EXPECT_TRUE(Blts().empty());
        // The processer must go before the count is read, since it may hold references of its own.
        // Reaching 0 also gives the next case a clean start.
        processer.reset();
        EXPECT_EQ(f.video.references, 0);
    }
}

TEST_F(InverseTelecine, EachBlitCarriesTheFieldOrderItWasGiven) {
    f.video.processorCaps = kBlend;
    auto processer = Make({16, 8});
    auto input = f.FieldSurface(16, 8);
    // One processer serves both passes, so the second order has to replace the one left by the
    // first.
    for (auto format : {D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST,
                        D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST}) {
        SCOPED_TRACE(format);
        auto image = f.Image(16, 8);
        // The context's records accumulate over the passes. Noting the size beforehand shows that
        // one Process sets the format exactly once.
        const size_t formats = f.video.VideoContext().frameFormats.size();
        ASSERT_EQ(processer->Process(input.Get(), TextureOf(image.Get()).Get(), format), 0);
        ASSERT_EQ(f.video.VideoContext().frameFormats.size(), formats + 1);
        EXPECT_EQ(f.video.VideoContext().frameFormats.back().value, static_cast<UINT>(format));
        const auto& blt = Blts().back();
        // The blit record carries the format in force at that moment. The list of formats checked
        // above would look the same if the call had come after the blit.
        EXPECT_EQ(blt.frameFormat, format) << "set before the blit";
        EXPECT_FALSE(blt.autoProcessing);
        EXPECT_EQ(blt.input, PlanarSurfaceDouble::From(input.Get()));
        EXPECT_EQ(blt.output, TextureOf(image.Get()).Get());
        EXPECT_EQ(blt.outputFrame, 0u);
        // One enabled stream without past or future frames: each output picture is made from the
        // current input alone.
        EXPECT_EQ(blt.streamCount, 1u);
        EXPECT_TRUE(blt.stream0.Enable);
        EXPECT_EQ(blt.stream0.OutputIndex, 0u);
        EXPECT_EQ(blt.stream0.InputFrameOrField, 1u);
        EXPECT_EQ(blt.stream0.PastFrames, 0u);
        EXPECT_EQ(blt.stream0.FutureFrames, 0u);
        EXPECT_EQ(blt.colorSpace, 0x10u);

        const auto pixels = f.Read(image.Get());
        // Rows 0 and 6 are even, 1 and 7 odd, and all four must show the same green, that of luma
        // 120 with neutral chroma. A picture whose fields were still interleaved at different
        // levels would miss it on one parity.
        const float blended = OrvaTest::Bt601(120, 128, 128).g;
        for (UINT y : {0u, 1u, 6u, 7u})
            EXPECT_NEAR(OrvaTest::DecodeB8G8R8A8(pixels.Pixel32(5, y)).g, blended, kTolerance) << "row " << y;
    }
    ASSERT_EQ(f.video.inputViews.size(), 1u) << "the same input keeps its view";
    EXPECT_EQ(f.video.inputViews[0].FourCC, 0u);
    EXPECT_EQ(f.video.inputViews[0].ViewDimension, D3D11_VPIV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(f.video.inputViews[0].Texture2D.MipSlice, 0u);
    EXPECT_EQ(f.video.inputViews[0].Texture2D.ArraySlice, 0u);
    // Each pass made a new image, so there are two output views where the repeated input needed
    // one.
    EXPECT_EQ(f.video.outputViews.size(), 2u);

    // The first input is still alive here, so the two surfaces cannot share an address and a view
    // kept for the old one cannot match by accident.
    auto other = f.FieldSurface(16, 8);
    auto image = f.Image(16, 8);
    ASSERT_EQ(processer->Process(other.Get(), TextureOf(image.Get()).Get(),
                                 D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST),
              0);
    EXPECT_EQ(f.video.inputViews.size(), 2u) << "a new input gets its own view";
    EXPECT_EQ(Blts().back().input, PlanarSurfaceDouble::From(other.Get()));
}

TEST_F(InverseTelecine, FailedViewsAndBlitsGiveTheirCodesAndReleaseWhatWasMade) {
    struct Case {
        const char* name;
        // Queues the refusal. The fixture comes in as a parameter because the lambdas capture
        // nothing.
        std::function<void(DXVAFixture&)> arrange;
        int32_t result;
        const wchar_t* message;
        long kept;  // references to the doubles' objects the failure leaves: the input view once made
    };
    // Each list holds a single refusal, meant for the first Process of its case. The second
    // Process finds none left and is expected to succeed.
    const Case cases[] = {
        {"output view", [](DXVAFixture& f) { f.video.outputViewResults = {E_INVALIDARG}; }, ERR_VP_VIEW,
         L"CreateVideoProcessorOutputView failed: hr = 0x80070057\r\n", 0},
        {"input view", [](DXVAFixture& f) { f.video.inputViewResults = {E_OUTOFMEMORY}; }, ERR_VP_VIEW,
         L"CreateVideoProcessorInputView failed: hr = 0x8007000E\r\n", 0},
        {"blit", [](DXVAFixture& f) { f.video.VideoContext().bltResults = {E_FAIL}; }, ERR_VP_BLT,
         L"VideoProcessorBlt failed: hr = 0x80004005\r\n", 1},
    };
    f.video.processorCaps = kBlend;
    auto input = f.FieldSurface(16, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto processer = Make({16, 8});
        // Creation comes first and its messages are dropped, so the log check sees what Process
        // wrote.
        f.logging.Logger().ClearMessages();
        // The baseline already includes what the new processer holds. With a failed blit the count
        // must end at this value plus 1 for the input view; with a failed view it must return to
        // this value.
        const long held = f.video.references;
        c.arrange(f);
        auto image = f.Image(16, 8);
        EXPECT_EQ(processer->Process(input.Get(), TextureOf(image.Get()).Get(),
                                     D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST),
                  c.result);
        f.ExpectLogged(c.message, kOwner, L"Process");
        EXPECT_EQ(f.video.references, held + c.kept) << "the output view is released";

        // Same processer, input and image as before: a failure must not leave a state that calls
        // for a new processer.
        EXPECT_EQ(processer->Process(input.Get(), TextureOf(image.Get()).Get(),
                                     D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST),
                  0)
            << "the next frame goes through";
        processer.reset();
        EXPECT_EQ(f.video.references, 0);
    }
}

TEST_F(InverseTelecine, TeardownReleasesTheProcessorItsViewsAndTheLastInput) {
    f.video.processorCaps = kBlend;
    // Taken before any input exists, so surfaces that are alive for other reasons do not disturb
    // the comparison at the end.
    const long surfaces = PlanarSurfaceDouble::Live();
    {
        auto processer = Make({16, 8});
        {
            // The inner block drops the test's own input and image while the processer lives on,
            // so what remains afterwards is held by the processer.
            auto input = f.FieldSurface(16, 8);
            auto image = f.Image(16, 8);
            ASSERT_EQ(processer->Process(input.Get(), TextureOf(image.Get()).Get(),
                                         D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST),
                      0);
        }
        EXPECT_GT(f.video.references, 0);
    }
    EXPECT_EQ(f.video.references, 0);
    // A reference to the input that was never given back would keep its surface alive and leave
    // this count one higher than at the start.
    EXPECT_EQ(PlanarSurfaceDouble::Live(), surfaces);
}

}  // namespace

namespace {

// Uses a local fixture object instead of the test class above. The DeathTest suffix makes
// googletest run this suite ahead of the ordinary ones.
TEST(InverseTelecineDeathTest, ABrokenCallerIsAFatalError) {
    OrvaTest::DXVAFixture f;
    ASSERT_TRUE(f.Ready());
    f.video.processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    std::shared_ptr<OrvaMediaAPI::Impl::DX11InverseTelecineProcesser> processer;
    int32_t result = 1;
    OrvaMediaAPI::Impl::DX11InverseTelecineProcesser::Create(&processer, f.Logger(), f.Device(), {16, 8}, &result);
    ASSERT_EQ(result, 0);
    auto input = f.FieldSurface(16, 8);
    // The statement runs in a child process, so this one survives and can go on to the next check.
    // The parentheses are escaped because the text is a regular expression, and it must also name
    // Process.
    EXPECT_EXIT(processer->Process(input.Get(), nullptr, D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST),
                testing::ExitedWithCode(3), "OnFatalError: DX11InverseTelecineProcesser\\(.*::Process");
    // With a null device the fatal error comes during creation, so the pattern asks for the class
    // name and an opening parenthesis, but no method.
    EXPECT_EXIT(OrvaMediaAPI::Impl::DX11InverseTelecineProcesser::Create(&processer, f.Logger(), nullptr, {16, 8}, &result),
                testing::ExitedWithCode(3), "OnFatalError: DX11InverseTelecineProcesser\\(");
}

}  // namespace
