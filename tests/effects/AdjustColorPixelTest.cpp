// Colour adjustment on the real device, read back and compared with the CPU
// evaluation of FILTERAJUSTPS.
#include <gtest/gtest.h>

#include <string>

#include "tests/effects/AdjustColorFixture.h"

namespace {

using namespace OrvaTest;

// The four numbers of the settings are, in order, brightness, contrast, saturation and tint, as
// the case names below show: {0, 0, -100, 0} is saturation -100.
struct AdjustCase {
    const char* name;
    AdjustSettings settings;
};

// The rows run one after another on the same effect, so each one also has to replace what the row
// before it set. Values past 100 are taken as given: contrast -150 means a factor of -0.5, not the
// 0 of contrast -100.
const AdjustCase kCases[] = {
    {"neutral", {0, 0, 0, 0}},
    {"saturation -100", {0, 0, -100, 0}},
    {"saturation 100", {0, 0, 100, 0}},
    {"contrast -100", {0, -100, 0, 0}},
    {"contrast 100", {0, 100, 0, 0}},
    {"contrast -150", {0, -150, 0, 0}},
    {"brightness 100", {100, 0, 0, 0}},
    {"brightness -100", {-100, 0, 0, 0}},
    {"brightness 50", {50, 0, 0, 0}},
    {"brightness -1", {-1, 0, 0, 0}},
    {"tint 50", {0, 0, 0, 50}},
    {"tint -50", {0, 0, 0, -50}},
    {"tint 100", {0, 0, 0, 100}},
    {"tint -100", {0, 0, 0, -100}},
    // stored unclamped
    {"saturation 250", {0, 0, 250, 0}},
    {"brightness 150", {150, 0, 0, 0}},
    {"tint 150", {0, 0, 0, 150}},
    {"all four", {20, 35, -40, 70}},
};

using AdjustColorPixels = AdjustColorFixture;

// Draws 64 palette colours, 16 by 4 and row by row, once per case and compares each target pixel
// with EvaluateAdjustColor for the same input. The palette index is y * width + x, so pixel (3,2)
// is colour 35.
TEST_F(AdjustColorPixels, EveryPixelMatchesTheCpuEvaluation) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    const UINT width = 16, height = 4;
    const std::vector<uint32_t> pixels = Palette(width * height);
    ComPtr<ID3D11Texture2D> source = Source(width, height, pixels);

    for (const AdjustCase& test : kCases) {
        SCOPED_TRACE(test.name);
        Apply(test.settings);
        Readback readback;
        // A float target stores results such as 127.5 / 255 without rounding them to a code value
        // and without a clamp to 0..1, so kFloatTolerance is enough here, where the 8-bit test
        // below needs a whole code value more.
        ASSERT_EQ(Run(source.Get(), DXGI_FORMAT_R32G32B32A32_FLOAT, &readback), 0);
        ASSERT_EQ(readback.width, width);
        int mismatches = 0;
        for (UINT y = 0; y < height; ++y) {
            for (UINT x = 0; x < width; ++x) {
                const uint32_t in = pixels[y * width + x];
                ReferencePixel expected = EvaluateAdjustColor(test.settings, FromBgra(in));
                float actual[4];
                Channels(readback, x, y, actual);
                // The order of the two conditions matters: the counter goes up just for a pixel
                // that misses, and it keeps counting after the fourth message, so the check after
                // the loops sees the full number without flooding the log.
                if (!MatchesReference(expected, actual, kFloatTolerance) && ++mismatches <= 4) {
                    ADD_FAILURE() << "pixel (" << x << "," << y << ") input 0x" << std::hex << in << std::dec
                                  << ": got " << actual[0] << " " << actual[1] << " " << actual[2] << " "
                                  << actual[3] << ", expected " << expected.value[0] << " " << expected.value[1]
                                  << " " << expected.value[2] << " " << expected.value[3];
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Values worked out by hand from the formulas, so the reference itself is
// checked too.
struct SpotCase {
    const char* name;
    AdjustSettings settings;
    uint32_t input;  // 0xAARRGGBB
    float r, g, b;   // in code values out of 255
};

// The neutral rows follow from floor((c - 0.5) * 255) + 127.5, not below 0. An input code n thus
// gives n - 0.5: 0x40 is 64, 64 - 127.5 = -63.5, floored -64, and -64 + 127.5 = 63.5. Black would
// be -0.5 and ends at 0. Brightness 100 fits a shift of 128 codes: white stands at 127 before it,
// 127 - 128 = -1, which gives 126.5. The last row has to stay behind the tint 100 row, whose
// offsets it shows gone.
const SpotCase kSpots[] = {
    {"neutral keeps black at 0", {0, 0, 0, 0}, 0xFF000000, 0.0f, 0.0f, 0.0f},
    {"neutral takes white half a step down", {0, 0, 0, 0}, 0xFFFFFFFF, 254.5f, 254.5f, 254.5f},
    {"neutral takes mid grey half a step down", {0, 0, 0, 0}, 0xFF80402A, 127.5f, 63.5f, 41.5f},
    {"contrast -100 gives mid grey", {0, -100, 0, 0}, 0xFFFF2000, 127.5f, 127.5f, 127.5f},
    {"brightness 100 on black", {100, 0, 0, 0}, 0xFF000000, 127.5f, 127.5f, 127.5f},
    {"brightness -100 on white", {-100, 0, 0, 0}, 0xFFFFFFFF, 126.5f, 126.5f, 126.5f},
    // grey of red = 0.3086: floor((0.3086 - 0.5) * 255) = -49
    {"saturation -100 on red", {0, 0, -100, 0}, 0xFFFF0000, 78.5f, 78.5f, 78.5f},
    // factor -0.5 mirrors around mid grey: white becomes darker than black
    {"contrast -150 on white", {0, -150, 0, 0}, 0xFFFFFFFF, 63.5f, 63.5f, 63.5f},
    {"contrast -150 on black", {0, -150, 0, 0}, 0xFF000000, 190.5f, 190.5f, 190.5f},
    // tint 100 adds (-0.352941, 0.054902, 0.431373) to mid grey 128
    {"tint 100 on mid grey", {0, 0, 0, 100}, 0xFF808080, 37.5f, 141.5f, 237.5f},
    {"tint 0 after tint 100 takes the offsets away", {0, 0, 0, 0}, 0xFF808080, 127.5f, 127.5f, 127.5f},
};

// Compares with the numbers of the table instead of EvaluateAdjustColor, so a mistake shared by
// the program and that reference would still show. One effect serves all rows, which is what makes
// their order count.
TEST_F(AdjustColorPixels, HandWorkedValues) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    for (const SpotCase& spot : kSpots) {
        SCOPED_TRACE(spot.name);
        Apply(spot.settings);
        ComPtr<ID3D11Texture2D> source = Source(2, 2, std::vector<uint32_t>(4, spot.input));
        Readback readback;
        ASSERT_EQ(Run(source.Get(), DXGI_FORMAT_R32G32B32A32_FLOAT, &readback), 0);
        float actual[4];
        Channels(readback, 1, 1, actual);
        EXPECT_NEAR(actual[0] * 255.0f, spot.r, 255.0f * kFloatTolerance);
        EXPECT_NEAR(actual[1] * 255.0f, spot.g, 255.0f * kFloatTolerance);
        EXPECT_NEAR(actual[2] * 255.0f, spot.b, 255.0f * kFloatTolerance);
        EXPECT_NEAR(actual[3], 1.0f, kFloatTolerance);
    }
}

// The presenter's frames are B8G8R8A8: the half steps round either way, so
// one code value is allowed there.
TEST_F(AdjustColorPixels, EightBitTargetWithinOneCodeValue) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    const UINT width = 8, height = 8;
    const std::vector<uint32_t> pixels = Palette(width * height);
    ComPtr<ID3D11Texture2D> source = Source(width, height, pixels);
    for (const AdjustSettings& settings : {AdjustSettings{0, 0, -100, 0}, AdjustSettings{30, -20, 50, -60}}) {
        Apply(settings);
        Readback readback;
        ASSERT_EQ(Run(source.Get(), DXGI_FORMAT_B8G8R8A8_UNORM, &readback), 0);
        for (UINT y = 0; y < height; ++y) {
            for (UINT x = 0; x < width; ++x) {
                float actual[4];
                Channels(readback, x, y, actual);
                ReferencePixel expected = EvaluateAdjustColor(settings, FromBgra(pixels[y * width + x]));
                // A result of 127.5 codes may be stored as 127 or 128, half a step off. The
                // allowance is one whole step, 1/255, plus the tolerance of the float test.
                EXPECT_TRUE(MatchesReference(expected, actual, 1.0f / 255.0f + kFloatTolerance))
                    << "pixel (" << x << "," << y << ")";
            }
        }
    }
}

// HDR10 pictures are R10G10B10A2: views take the textures' own format, and
// the 10-bit target is within one of its code values of the evaluation.
TEST_F(AdjustColorPixels, TenBitFramesKeepTheirFormat) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    const UINT width = 8, height = 4;
    const std::vector<uint32_t> palette = Palette(width * height);
    std::vector<uint32_t> pixels;
    std::vector<Colour> inputs;
    for (uint32_t bgra : palette) {
        const Colour c = FromBgra(bgra);
        pixels.push_back(EncodeR10G10B10A2(Rgba{c.r, c.g, c.b, c.a}));
        // The reference has to start from the colour the texture holds, not from the palette's:
        // code 64 of 255 is 256.75 of 1023, which no 10-bit code can store, and alpha has just the
        // four values 0, 1/3, 2/3 and 1. Since the evaluation floors, even a small shift of the
        // input can move the result by a whole step.
        const Rgba stored = DecodeR10G10B10A2(pixels.back());
        inputs.push_back(Colour{stored.r, stored.g, stored.b, stored.a});
    }
    ComPtr<ID3D11Texture2D> source = m_gpu.CreateTexture(width, height, DXGI_FORMAT_R10G10B10A2_UNORM, pixels.data());
    const AdjustSettings settings{-30, 25, 60, 45};
    Apply(settings);
    Readback readback;
    ASSERT_EQ(Run(source.Get(), DXGI_FORMAT_R10G10B10A2_UNORM, &readback), 0);
    ASSERT_EQ(readback.format, DXGI_FORMAT_R10G10B10A2_UNORM);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            float actual[4];
            Channels(readback, x, y, actual);
            ReferencePixel expected = EvaluateAdjustColor(settings, inputs[y * width + x]);
            EXPECT_TRUE(MatchesReference(expected, actual, 1.0f / 1023.0f + kFloatTolerance))
                << "pixel (" << x << "," << y << "): " << actual[0] << " " << actual[1] << " " << actual[2] << " "
                << actual[3] << ", expected " << expected.value[0] << " " << expected.value[1] << " "
                << expected.value[2] << " " << expected.value[3];
        }
    }
}

// A frame smaller than its texture: only its top-left region is read, and
// only the same region of the target is written.
TEST_F(AdjustColorPixels, FrameSmallerThanItsTextureTouchesOnlyItsRegion) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    // The frame is smaller in both directions, 5 x 3 in 8 x 6, so 15 texels are compared with the
    // evaluation and 33 with the marker.
    const UINT textureWidth = 8, textureHeight = 6;
    const LONG width = 5, height = 3;
    const std::vector<uint32_t> pixels = Palette(textureWidth * textureHeight);
    ComPtr<ID3D11Texture2D> source = Source(textureWidth, textureHeight, pixels);
    // Each marker value has an exact float form, which lets the check outside the frame ask for
    // equality. -1 and 7 lie outside 0..1, so a pass that merely clamped the old content would
    // show too.
    const float marker[4] = {0.25f, -1.0f, 7.0f, 0.5f};
    std::vector<float> fill;
    for (UINT i = 0; i < textureWidth * textureHeight; ++i) fill.insert(fill.end(), marker, marker + 4);
    ComPtr<ID3D11Texture2D> target =
        m_gpu.CreateTexture(textureWidth, textureHeight, DXGI_FORMAT_R32G32B32A32_FLOAT, fill.data());

    const AdjustSettings settings{10, 20, -100, 30};
    Apply(settings);
    auto sourceFrame = TestImageFrame::Create(source.Get(), width, height);
    auto targetFrame = TestImageFrame::Create(target.Get(), width, height);
    ASSERT_EQ(m_effect->Process(sourceFrame.Get(), targetFrame.Get()), 0);

    Readback readback = ReadTexture(m_gpu.Device(), m_gpu.Context(), target.Get());
    for (UINT y = 0; y < textureHeight; ++y) {
        for (UINT x = 0; x < textureWidth; ++x) {
            float actual[4];
            Channels(readback, x, y, actual);
            if (LONG(x) < width && LONG(y) < height) {
                // The stride is the texture's width, not the frame's: frame pixel (0,1) is palette
                // entry 8, not 5. A program that squeezed the whole texture into the frame would
                // read other texels and fail here.
                ReferencePixel expected = EvaluateAdjustColor(settings, FromBgra(pixels[y * textureWidth + x]));
                EXPECT_TRUE(MatchesReference(expected, actual, kFloatTolerance)) << "inside at " << x << "," << y;
            } else {
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_EQ(actual[ch], marker[ch]) << "outside at " << x << "," << y << " channel " << ch;
            }
        }
    }
}

}  // namespace
