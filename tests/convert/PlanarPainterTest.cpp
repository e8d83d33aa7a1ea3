// The planar painters on the real device: YUV2RGBPS against its formula, the
// plane textures each painter makes, pictures of every planar layout against
// a CPU reference, reads that stay inside the frame's planes, and the
// platform's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvaResultCodes.h"
#include "tests/convert/PainterFixture.h"
#include "tests/convert/PlanarReference.h"
#include "tests/support/ComSlots.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::FillPattern;
using OrvaTest::GuardedPlanes;
using OrvaTest::Layout;
using OrvaTest::PlanarLayout;
using OrvaTest::Rgb;

namespace {

using PlanarPainter = OrvaTest::PainterFixture;

// --- YUV2RGBPS ----------------------------------------------------------------

TEST_F(PlanarPainter, ProgramFollowsItsFormulaOverAGridOfSamples) {
    // 4:4:4 planes drawn at their own size: every pixel samples exactly one
    // (Y, U, V) texel. A float target keeps the unclamped result.
    const int32_t levels[8] = {0, 16, 64, 128, 180, 235, 240, 255};
    const int32_t width = 64, height = 8;
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV444P, width, height));
    planes.Fill([&](int plane, int32_t x, int32_t y) {
        const int32_t index = y * width + x;  // 0..511: eight levels for each of Y, U, V
        // The index is split into base-8 digits, so the 512 pixels start out with the 512
        // combinations of levels. Pixel (10, 1) has index 74 and digits 1, 1 and 2, that is Y 16,
        // U 16 and V 64.
        const int32_t digit = plane == 0 ? index / 64 : (plane == 1 ? (index / 8) % 8 : index % 8);
        return static_cast<uint16_t>(levels[digit]);
    });
    // The points of the formula's description: black, white, pure red.
    const uint16_t points[3][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}};
    // These overwrite pixels 0, 1 and 2 of the top row, so they must come after Fill. The
    // comparison below reads the codes back through Get and so follows the change.
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 3; ++i) planes.Set(i, p, 0, points[p][i]);

    auto painter = MakePainter(AV_FRAME_FORMAT_YUV444P, width, height);
    ASSERT_TRUE(painter->Ready());
    MakeTarget(width, height, DXGI_FORMAT_R32G32B32A32_FLOAT);
    ASSERT_EQ(Draw(*painter, PlanarSourceOf(planes.Record())), 0);
    const OrvaTest::Readback out = Read();
    ASSERT_FALSE(out.Empty());

    double worst = 0.0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb expected = OrvaTest::Bt601Limited(planes.Get(0, x, y) / 255.0, planes.Get(1, x, y) / 255.0,
                                                        planes.Get(2, x, y) / 255.0);
            float got[4];
            std::memcpy(got, out.At(x, y), sizeof(got));
            worst = std::fmax(worst, std::fabs(got[0] - expected.r));
            worst = std::fmax(worst, std::fabs(got[1] - expected.g));
            worst = std::fmax(worst, std::fabs(got[2] - expected.b));
            EXPECT_EQ(got[3], 1.0f);
        }
    }
    // One check on the largest error stands for 1536 colour values; 2e-6 is about 17 float steps
    // just above 1.0.
    EXPECT_LT(worst, 2e-6);

    auto channel = [&](int x, int c) {
        float got[4];
        std::memcpy(got, out.At(x, 0), sizeof(got));
        return got[c];
    };
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(channel(0, c), 0.0, 2e-6) << "black, channel " << c;
        EXPECT_NEAR(channel(1, c), 1.0, 2e-6) << "white, channel " << c;
    }
    // Whole codes do not hit pure red exactly: (81, 90, 240) gives about 0.998, -0.002 and -0.004,
    // hence the wider tolerance.
    EXPECT_NEAR(channel(2, 0), 1.0, 0.01);
    EXPECT_NEAR(channel(2, 1), 0.0, 0.01);
    EXPECT_NEAR(channel(2, 2), 0.0, 0.01);
}

TEST_F(PlanarPainter, TenBitCodesFillTheSixteenBitRange) {
    // Codes go into the top of 16 bits (64 samples as 4096 / 65535) and are
    // read back exactly: 64 is video black, 1023 is (1023 - 64) / 876 of
    // white, chroma 512 is neutral.
    const int32_t width = 8, height = 4;
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P10LE, width, height));
    // Luma steps from black to the top code between columns 3 and 4; chroma is constant, so its
    // filtering cannot change the result.
    planes.Fill([](int plane, int32_t x, int32_t) { return static_cast<uint16_t>(plane ? 512 : (x < 4 ? 64 : 1023)); });
    auto painter = MakePainter(AV_FRAME_FORMAT_YUV420P10LE, width, height);
    ASSERT_TRUE(painter->Ready());
    MakeTarget(width, height, DXGI_FORMAT_R32G32B32A32_FLOAT);
    ASSERT_EQ(Draw(*painter, PlanarSourceOf(planes.Record())), 0);
    const OrvaTest::Readback out = Read();
    ASSERT_FALSE(out.Empty());

    const double top = (1023.0 - 64.0) / 876.0;
    // The outer columns and the two beside the step: a luma sample blended with its neighbour
    // would show at 3 or 4.
    for (int32_t x : {0, 3, 4, 7}) {
        const double expected = x < 4 ? 0.0 : top;
        float got[4];
        std::memcpy(got, out.At(x, 1), sizeof(got));
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected, 1e-5) << x << " channel " << c;
    }
}

// --- plane textures -------------------------------------------------------------

std::vector<D3D11_TEXTURE2D_DESC> g_createdTextures;
// The replacement function cannot take a context argument, so it finds the patch and the list
// through globals. This one is null outside the patched block of the test.
OrvaTest::VtablePatch* g_createTexturePatch = nullptr;

// Stands in for the device's CreateTexture2D: notes the description, then forwards the call
// unchanged, so the painter gets real textures. Calls that fail are noted as well, since recording
// comes first.
HRESULT STDMETHODCALLTYPE RecordingCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                                   const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    g_createdTextures.push_back(*desc);
    using Fn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                           ID3D11Texture2D**);
    // Calling self->CreateTexture2D would land here again while the slot is patched, so the saved
    // original is used.
    return g_createTexturePatch->OriginalAs<Fn>()(self, desc, data, texture);
}

// A painter's size and format, with the chroma size and texture format expected from it.
struct TextureCase {
    int32_t format;
    UINT width, height;
    UINT chromaWidth, chromaHeight;
    DXGI_FORMAT planeFormat;
};

// Records texture creation across the painter's construction, the target and three draws; a total
// of four shows that the draws added none.
TEST_F(PlanarPainter, EachPainterMakesItsPlaneTexturesOnce) {
    // Odd sizes show the rounding: 4:2:0 halves both sides upwards (1919 x 1079 gives 960 x 540),
    // 4:2:2 halves the width alone, 4:4:4 neither.
    const TextureCase cases[] = {
        {AV_FRAME_FORMAT_YUV420P, 1919, 1079, 960, 540, DXGI_FORMAT_R8_UNORM},
        {AV_FRAME_FORMAT_YUV422P, 1919, 1079, 960, 1079, DXGI_FORMAT_R8_UNORM},
        {AV_FRAME_FORMAT_YUV444P, 1919, 1079, 1919, 1079, DXGI_FORMAT_R8_UNORM},
        {AV_FRAME_FORMAT_YUV420P10LE, 1280, 719, 640, 360, DXGI_FORMAT_R16_UNORM},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.format);
        g_createdTextures.clear();
        std::shared_ptr<YUVtoRGB> painter;
        {
            OrvaTest::VtablePatch patch(m_gpu.Device(), OrvaTest::Slots::Device::kCreateTexture2D,
                                        reinterpret_cast<void*>(&RecordingCreateTexture2D));
            // Must be set before MakePainter, because the replacement dereferences it on the first
            // texture.
            g_createTexturePatch = &patch;
            int32_t result = -1;
            painter = MakePainter(c.format, c.width, c.height, &result);
            EXPECT_EQ(result, 0);
            // Frames of the same size reuse the textures.
            GuardedPlanes planes(Layout(c.format, 16, 16));
            // Made after the painter, so the target's texture is the fourth entry and entries 0 to
            // 2 are the planes.
            MakeTarget(c.width, c.height, DXGI_FORMAT_B8G8R8A8_UNORM);
            for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Draw(*painter, PlanarSourceOf(planes.Record())), 0);
            g_createTexturePatch = nullptr;
        }
        ASSERT_GE(g_createdTextures.size(), 3u);
        const UINT widths[3] = {c.width, c.chromaWidth, c.chromaWidth};
        const UINT heights[3] = {c.height, c.chromaHeight, c.chromaHeight};
        for (int i = 0; i < 3; ++i) {
            const D3D11_TEXTURE2D_DESC& d = g_createdTextures[i];
            EXPECT_EQ(d.Width, widths[i]) << "plane " << i;
            EXPECT_EQ(d.Height, heights[i]) << "plane " << i;
            EXPECT_EQ(d.Format, c.planeFormat);
            // Dynamic usage with CPU write access is the D3D11 pairing that lets Map rewrite a
            // texture from frame to frame.
            EXPECT_EQ(d.Usage, D3D11_USAGE_DYNAMIC);
            EXPECT_EQ(d.BindFlags, static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE));
            EXPECT_EQ(d.CPUAccessFlags, static_cast<UINT>(D3D11_CPU_ACCESS_WRITE));
            EXPECT_EQ(d.MipLevels, 1u);
        }
        // The test's own render target is the only other texture.
        EXPECT_EQ(g_createdTextures.size(), 4u);
    }
}

// --- pictures ---------------------------------------------------------------------

struct PictureCase {
    const char* name;
    PlanarLayout layout;
    bool bottomUp;
};

TEST_F(PlanarPainter, PicturesOfEveryLayoutMatchTheReference) {
    // Tolerance: the rasteriser's bilinear weights and the 8-bit target, in
    // codes of 255.
    constexpr double kTolerance = 3.0;
    PictureCase cases[] = {
        {"4:2:0 odd size", Layout(AV_FRAME_FORMAT_YUV420P, 1919, 1079), false},
        {"4:2:2", Layout(AV_FRAME_FORMAT_YUV422P, 33, 17), false},
        {"4:4:4, chroma pitch of the luma plane", Layout(AV_FRAME_FORMAT_YUV444P, 33, 17, 40, 40), false},
        {"luma pitch 2048", Layout(AV_FRAME_FORMAT_YUV420P, 100, 20, 2048, 1024), false},
        {"chroma pitch unlike half the luma pitch", Layout(AV_FRAME_FORMAT_YUV420P, 50, 10, 64, 48), false},
        {"10-bit 4:2:0", Layout(AV_FRAME_FORMAT_YUV420P10LE, 33, 17), false},
        {"bottom-up planes", Layout(AV_FRAME_FORMAT_YUV420P, 31, 9), true},
    };
    for (PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must happen before GuardedPlanes is built: it copies the layout and places each plane's
        // top row by the pitch's sign.
        if (c.bottomUp)
            for (int32_t& pitch : c.layout.pitch) pitch = -pitch;
        GuardedPlanes planes(c.layout);
        FillPattern(planes);
        auto painter = MakePainter(c.layout.format, c.layout.width, c.layout.height);
        ASSERT_TRUE(painter->Ready());
        MakeTarget(c.layout.width, c.layout.height, DXGI_FORMAT_B8G8R8A8_UNORM);
        ASSERT_EQ(Draw(*painter, PlanarSourceOf(planes.Record())), 0);
        const OrvaTest::Readback out = Read();
        // MaxDifference returns 0 for an empty picture, so an empty readback has to stop the test
        // here.
        ASSERT_FALSE(out.Empty());
        // Filled while EXPECT_LE evaluates its operands, before the message is built. In a picture
        // 33 wide, index 70 is reported as pixel 4, 2.
        size_t where = 0;
        EXPECT_LE(OrvaTest::MaxDifference(out.bytes, OrvaTest::PaintedReference(planes, c.layout.width, c.layout.height),
                                          &where),
                  kTolerance)
            << "at pixel " << where % c.layout.width << ", " << where / c.layout.width;
        // MaxDifference skips alpha, so the first pixel's is checked here.
        EXPECT_EQ(out.bytes[3], 0xFF);
    }
}

TEST_F(PlanarPainter, SmallerFramesAreReadOnlyWithinTheirPlanes) {
    // Every plane ends exactly at a guard page (its last row's last sample):
    // a read past it ends the test. What the frame does not cover is black.
    const PlanarLayout layouts[] = {
        Layout(AV_FRAME_FORMAT_YUV420P, 64, 32),            // exactly the painter's size
        Layout(AV_FRAME_FORMAT_YUV420P, 40, 20),            // fewer rows, narrower rows
        Layout(AV_FRAME_FORMAT_YUV420P, 64, 31, 64, 32),    // one row short
        Layout(AV_FRAME_FORMAT_YUV420P, 64, 32, 30, 16),    // pitches narrower than the picture
    };
    // The frame's layout varies while painter and target stay 64 x 32. For the 40 x 20 frame, luma
    // columns 40 to 63 and rows 20 to 31 have no samples.
    for (const PlanarLayout& layout : layouts) {
        SCOPED_TRACE(testing::Message() << layout.width << "x" << layout.height << " pitch " << layout.pitch[0]);
        // With pitch 30 under a width of 64 the rows overlap in memory and later writes replace
        // earlier ones. The reference still agrees because it reads the final bytes.
        GuardedPlanes planes(layout);
        FillPattern(planes);
        auto painter = MakePainter(AV_FRAME_FORMAT_YUV420P, 64, 32);
        MakeTarget(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM);
        ASSERT_EQ(Draw(*painter, PlanarSourceOf(planes.Record())), 0);
        const OrvaTest::Readback out = Read();
        ASSERT_FALSE(out.Empty());

        // The reference takes the painter's size, not the frame's, so uncovered texels enter it as
        // black and blend into the chroma at the frame's edge.
        EXPECT_LE(OrvaTest::MaxDifference(out.bytes, OrvaTest::PaintedReference(planes, 64, 32)), 2.5);
    }
}

}  // namespace
