// The doubling network on the real device against its CPU evaluation, the
// model's tables and constant layout, set-up and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "OrvaResultCodes.h"
#include "effects/Resolution.h"
#include "effects/ResolutionModel.h"
#include "frame/MultithreadLock.h"
#include "frame/ConstantBuffers.h"
#include "frame/QuadDrawer.h"
#include "tests/support/StageReferences.h"
#include "tests/effects/StageFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/RefusedCall.h"

namespace {

using namespace OrvaTest;
using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
namespace Model = OrvaMediaAPI::Impl::ResolutionModel;

// The GPU filters and rounds in 8 bits between the passes; the kernel's
// weights (up to 2.1) amplify that a little.
constexpr int kTolerance = 3;

// Eight digits and the terminator take 9 of the 16 characters.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", value);
    return text;
}

class ResolutionStage : public StageFixture {
protected:
    // The doubled picture as the GPU draws it; the stage set up for its size.
    CpuPicture Double(Resolution& stage, const CpuPicture& input) {
        // A new stage reports 0 x 0, so the first picture sets it up. Later pictures of the same
        // size reuse that set-up, which some tests rely on to show that a stage is still usable
        // after a refused Init.
        const SIZE size = stage.GetSize();
        if (size.cx != input.width || size.cy != input.height) {
            EXPECT_EQ(stage.Init(m_gpu.Device(), input.width, input.height), 0);
        }
        ComPtr<ID3D11Texture2D> source = Texture(input);
        ComPtr<ID3D11Texture2D> target = Blank(2 * input.width, 2 * input.height);
        stage.Process(source.Get(), target.Get());
        return Read(target.Get());
    }
};

// Branch 0 is the base kernel; branch 1 flips its rows, branch 2 its columns and branch 3 both.
// The comparisons are exact because mirrored taps must carry the identical float, not merely a
// close one.
TEST(ResolutionModelTables, KernelIsSymmetricSumsToOneAndIsMirroredPerBranch) {
    double sum = 0;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            sum += Model::Weight(0, r, c);
            EXPECT_EQ(Model::Weight(0, r, c), Model::Weight(0, c, r)) << r << ", " << c;
            EXPECT_EQ(Model::Weight(1, r, c), Model::Weight(0, 6 - r, c));
            EXPECT_EQ(Model::Weight(2, r, c), Model::Weight(0, r, 6 - c));
            EXPECT_EQ(Model::Weight(3, r, c), Model::Weight(0, 6 - r, 6 - c));
        }
    }
    // A sum of one is what leaves an area of a single colour unchanged; the small margin covers
    // the float rounding of the table. The four values below pin single entries, since a wrong
    // table could still be symmetric and sum to one.
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_EQ(Model::Weight(0, 3, 3), 2.111302f);
    EXPECT_EQ(Model::Weight(0, 0, 0), 0.001928294f);
    EXPECT_EQ(Model::Weight(0, 3, 4), -0.7130178f);
    EXPECT_EQ(Model::Weight(0, 6, 6), 0.001396696f);
}

// The first 48 weights lie in three blocks of 4 x 4 floats, each written transposed, and are read
// here as one flat float array. Moving or inserting a member in the constants shifts these
// indexes.
TEST(ResolutionModelTables, ConstantBuffersHoldEveryWeightOfTheTableTransposedAndTheSize) {
    for (int k = 0; k < 4; ++k) {
        const ConvolutionConstants constants = Model::BranchConstants(k, 320, 180);
        const float* floats = reinterpret_cast<const float*>(&constants);
        for (int tap = 0; tap < 48; ++tap) {
            // Tap 18 gives block 1, i = 0, j = 2, so it is looked for at float 16 + 8 + 0 = 24 and
            // must be the weight of row 2, column 4.
            const int block = tap / 16, i = (tap % 16) / 4, j = tap % 4;
            EXPECT_EQ(floats[16 * block + 4 * j + i], NetworkWeight(k, tap / 7, tap % 7)) << "branch " << k << " tap " << tap;
        }
        // The 49th weight has no place in the three blocks; it follows them at index 48, with the
        // source width and height right behind it.
        EXPECT_EQ(floats[48], NetworkWeight(k, 6, 6));
        EXPECT_EQ(floats[49], 320.0f);
        EXPECT_EQ(floats[50], 180.0f);
    }
    // Tap 1 (row 0, column 1) and tap 4 (row 0, column 4) trade places.
    const ConvolutionConstants base = Model::BranchConstants(0, 1, 1);
    EXPECT_EQ(base.mat1[4], Model::Weight(0, 0, 1));
    EXPECT_EQ(base.mat1[1], Model::Weight(0, 0, 4));
    const CompositionConstants composition = Model::Composition(320, 180);
    EXPECT_EQ(composition.sourceSizeX, 320.0f);
    EXPECT_EQ(composition.sourceSizeY, 180.0f);
}

TEST_F(ResolutionStage, UniformGreyStaysGreyAtTwiceTheSize) {
    Resolution stage(Logger());
    const CpuPicture output = Double(stage, CpuPicture(16, 12, 0xFF808080));
    // The size is asserted first because the loops below take their bounds from the output: an
    // empty picture would pass without one pixel being compared.
    ASSERT_EQ(output.width, 32);
    ASSERT_EQ(output.height, 24);
    for (int y = 0; y < output.height; ++y)
        for (int x = 0; x < output.width; ++x)
            ASSERT_LE(ChannelDifference(output.At(x, y), 0xFF808080), 1) << x << ", " << y << ": " << Hex(output.At(x, y));
}

// One bright pixel on black makes the kernel itself visible, negative weights included, so a
// mirrored or shifted table shows up as a different pattern around it.
TEST_F(ResolutionStage, SingleWhitePixelShowsTheBranchPattern) {
    CpuPicture input(12, 10, 0xFF000000);
    input.At(5, 4) = 0xFFFFFFFF;
    const NetworkReference reference = EvaluateNetwork(input);
    Resolution stage(Logger());
    const CpuPicture output = Double(stage, input);
    EXPECT_TRUE(MatchesPicture(output, reference.output, kTolerance)) << "white pixel";

    // The ringing differs between even and odd columns and rows: the four
    // pixels of one doubled texel are not all alike.
    int parityDifferences = 0;
    // Compares the two diagonal pixels of each doubled texel: (2x, 2y) comes from branch 0 and (2x
    // + 1, 2y + 1) from branch 3. The limit of 8 is more than twice the tolerance, so rounding on
    // the GPU alone does not count as a difference.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            if (ChannelDifference(output.At(2 * x, 2 * y), output.At(2 * x + 1, 2 * y + 1)) > 8) ++parityDifferences;
    EXPECT_GT(parityDifferences, 4);
    // The window of branch texel 0 ends at corner 4 and touches columns up to 4. The white pixel
    // in column 5 is out of its reach, so this corner must be exactly black.
    EXPECT_EQ(output.At(0, 0), 0xFF000000u);
}

TEST_F(ResolutionStage, FirstFourOutputPixelsComeFromTheBranchesLeaningTowardsThem) {
    // Branch 0 (the kernel as listed) leans up and left of its corner, so it
    // serves the pixel below and right of corner (1, 1); the mirrored ones
    // serve the pixels on their sides of corners (1, 0), (0, 1) and (0, 0).
    const int xs[4] = {1, 1, 0, 0}, ys[4] = {1, 0, 1, 0};
    // A picture on which the four branches clearly disagree at those pixels.
    auto branchesDisagree = [&](const NetworkReference& reference) {
        for (int k = 0; k < 4; ++k)
            for (int other = 0; other < 4; ++other)
                if (other != k && ChannelDifference(reference.doubled[k].At(xs[k], ys[k]),
                                                    reference.doubled[other].At(xs[k], ys[k])) <= 4 * kTolerance)
                    return false;
        return true;
    };
    CpuPicture input;
    NetworkReference reference;
    for (uint32_t seed = 1; seed < 200 && input.width == 0; ++seed) {
        const CpuPicture candidate = NoisePicture(6, 6, seed);
        reference = EvaluateNetwork(candidate);
        if (branchesDisagree(reference)) input = candidate;
    }
    ASSERT_EQ(input.width, 6) << "no picture separates the branches";

    Resolution stage(Logger());
    const CpuPicture output = Double(stage, input);
    for (int k = 0; k < 4; ++k) {
        const uint32_t pixel = output.At(xs[k], ys[k]);
        EXPECT_LE(ChannelDifference(pixel, reference.doubled[k].At(xs[k], ys[k])), kTolerance)
            << "pixel (" << xs[k] << ", " << ys[k] << "): " << Hex(pixel);
    }
    EXPECT_TRUE(MatchesPicture(output, reference.output, kTolerance)) << "corner pattern";
}

// Where the level half way between black and white is crossed along a line
// of `values` (pixel i has its centre at i + 0.5): the crossing nearest to
// `around`, linearly between the two pixel centres around it; -1 for none.
double Crossing(const std::vector<int>& values, double around) {
    double best = -1.0;
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        const double a = values[i], b = values[i + 1];
        if ((a < 127.5) == (b < 127.5)) continue;
        const double at = i + 0.5 + (127.5 - a) / (b - a);
        if (best < 0.0 || std::fabs(at - around) < std::fabs(best - around)) best = at;
    }
    return best;
}

TEST_F(ResolutionStage, StraightEdgesCrossAtTwiceTheirPositionOnEveryRowAndColumn) {
    // Black left of (above) the edge, white right of (below) it, with
    // `grey` columns (rows) of 128 between: the edge lies where its own
    // picture crosses half way (on a texel boundary, or on a texel's centre),
    // and the doubled picture must cross there too, at twice the distance,
    // on every row (column) alike.
    const struct {
        bool vertical;
        int edge;  // the first white column (row)
        int grey;
    } cases[] = {{true, 12, 0}, {true, 13, 0}, {true, 12, 1}, {true, 13, 1},
                 {false, 8, 0}, {false, 9, 0}, {false, 8, 1}, {false, 9, 1}};
    constexpr int kWidth = 24, kHeight = 18;
    Resolution stage(Logger());
    for (const auto& c : cases) {
        const std::string name = std::string(c.vertical ? "vertical" : "horizontal") + " edge at " +
                                 std::to_string(c.edge) + " after " + std::to_string(c.grey) + " grey";
        CpuPicture input(kWidth, kHeight, 0xFF000000);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int along = c.vertical ? x : y;
                if (along >= c.edge) input.At(x, y) = 0xFFFFFFFF;
                else if (along >= c.edge - c.grey) input.At(x, y) = 0xFF808080;
            }
        }
        // The source's own crossing, between the centres of its last black
        // (or grey) texel and the next.
        std::vector<int> line;
        for (int i = 0; i < (c.vertical ? kWidth : kHeight); ++i)
            line.push_back(int(input.At(c.vertical ? i : 0, c.vertical ? 0 : i) & 0xFF));
        const double expected = 2.0 * Crossing(line, c.edge - c.grey * 0.5);

        const CpuPicture output = Double(stage, input);
        ASSERT_EQ(output.width, 2 * kWidth) << name;
        double lowest = 1e9, highest = -1e9;
        const int lines = c.vertical ? output.height : output.width;
        for (int k = 0; k < lines; ++k) {
            std::vector<int> values;
            const int length = c.vertical ? output.width : output.height;
            for (int i = 0; i < length; ++i)
                values.push_back(int((output.At(c.vertical ? i : k, c.vertical ? k : i) >> 8) & 0xFF));  // green
            const double at = Crossing(values, expected);
            EXPECT_NEAR(at, expected, 0.1) << name << ", line " << k;
            lowest = std::min(lowest, at);
            highest = std::max(highest, at);
        }
        EXPECT_LE(highest - lowest, 0.1) << name << ": crossings from " << lowest << " to " << highest;
    }
}

TEST_F(ResolutionStage, NoiseOfOddSizeMatchesTheCpuNetworkAndANewSizeIsSetUpAgain) {
    Resolution stage(Logger());
    const CpuPicture first = NoisePicture(13, 7, 99);
    EXPECT_TRUE(MatchesPicture(Double(stage, first), EvaluateNetwork(first).output, kTolerance)) << "13 x 7 noise";
    const CpuPicture second = NoisePicture(6, 9, 7);
    EXPECT_TRUE(MatchesPicture(Double(stage, second), EvaluateNetwork(second).output, kTolerance)) << "6 x 9 noise";
    EXPECT_EQ(stage.GetSize().cx, 6);
    EXPECT_EQ(stage.GetSize().cy, 9);
    // Pictures a texel wide or high: every tap repeats the edge.
    for (const SIZE size : {SIZE{1, 1}, SIZE{3, 1}, SIZE{1, 4}}) {
        const CpuPicture thin = NoisePicture(size.cx, size.cy, 3);
        EXPECT_TRUE(MatchesPicture(Double(stage, thin), EvaluateNetwork(thin).output, kTolerance))
            << size.cx << " x " << size.cy << " noise";
    }
}

TEST_F(ResolutionStage, InitRefusesSizesBelowOneAndKeepsTheSize) {
    Resolution stage(Logger());
    EXPECT_EQ(stage.GetSize().cx, 0);
    EXPECT_EQ(stage.GetSize().cy, 0);
    // A refusal on a stage that was not set up yet must leave it at 0 x 0; the loop further down
    // repeats this for a stage that already has a size.
    EXPECT_EQ(stage.Init(m_gpu.Device(), 0, 4), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(stage.GetSize().cx, 0);
    ASSERT_EQ(stage.Init(m_gpu.Device(), 8, 6), 0);
    const struct {
        int w, h;
    } refused[] = {{0, 6}, {8, 0}, {-1, 6}, {8, -5}};
    for (const auto& size : refused) {
        EXPECT_EQ(stage.Init(m_gpu.Device(), size.w, size.h), ERR_INVALID_ARGUMENT) << size.w << " x " << size.h;
        EXPECT_EQ(stage.GetSize().cx, 8);
        EXPECT_EQ(stage.GetSize().cy, 6);
    }
    // Still ready for 8 x 6.
    const CpuPicture input(8, 6, 0xFF404040);
    // The size is still 8 x 6, so Double does not call Init here: the picture is drawn with what
    // was set up before the four refusals.
    EXPECT_TRUE(MatchesPicture(Double(stage, input), EvaluateNetwork(input).output, kTolerance)) << "after refusals";
}

std::atomic<int> g_pixelPrograms{0};
// The real device method, stored once the patch is in place; the counting replacement calls on
// through it, so programs are still created.
void* g_createPixelShader = nullptr;
// Takes the place of a COM method, so the device arrives as an explicit first parameter and the
// calling convention must match the real one.
HRESULT STDMETHODCALLTYPE CountCreatePixelShader(ID3D11Device* device, const void* bytes, SIZE_T size,
                                                 ID3D11ClassLinkage* linkage, ID3D11PixelShader** shader) {
    ++g_pixelPrograms;
    using Create = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11PixelShader**);
    return reinterpret_cast<Create>(g_createPixelShader)(device, bytes, size, linkage, shader);
}

// Three programs are loaded on the first Init. A new size and a repeated size add none, and a
// second device brings the total to 6, since device objects cannot be shared between devices.
TEST_F(ResolutionStage, ProgramsAreLoadedAgainOnlyForANewDeviceOnWhichItThenWorks) {
    Resolution stage(Logger());
    // The count of 6 further down also needs calls on the second device to arrive at this
    // replacement, although only the first device is named here.
    VtablePatch patch(m_gpu.Device(), Slots::Device::kCreatePixelShader, reinterpret_cast<void*>(&CountCreatePixelShader));
    g_createPixelShader = patch.Original();
    ASSERT_EQ(stage.Init(m_gpu.Device(), 8, 6), 0);
    EXPECT_EQ(g_pixelPrograms.load(), 3);
    ASSERT_EQ(stage.Init(m_gpu.Device(), 10, 6), 0);
    ASSERT_EQ(stage.Init(m_gpu.Device(), 10, 6), 0);
    EXPECT_EQ(g_pixelPrograms.load(), 3);

    D3DTestDevice second;
    ASSERT_TRUE(second.Valid());
    ASSERT_EQ(stage.Init(second.Device(), 10, 6), 0);
    EXPECT_EQ(g_pixelPrograms.load(), 6);
    EXPECT_EQ(stage.Device(), second.Device());

    const CpuPicture input = NoisePicture(10, 6, 5);
    // Double works on the fixture's own device, so the pictures are made, drawn and read on the
    // second device by hand.
    ComPtr<ID3D11Texture2D> source = Texture(input, &second);
    ComPtr<ID3D11Texture2D> target = Blank(20, 12, &second);
    stage.Process(source.Get(), target.Get());
    EXPECT_TRUE(MatchesPicture(Read(target.Get(), &second), EvaluateNetwork(input).output, kTolerance)) << "on the second device";
}

void* g_createTexture2D = nullptr;

TEST_F(ResolutionStage, ImagesThatCannotBeMadeLeaveTheStageReadyForNoSize) {
    const struct {
        HRESULT failure;
        int32_t expected;
        const wchar_t* message;
    } cases[] = {
        {E_OUTOFMEMORY, ERR_VIDEO_MEMORY, L"ID3D11Device::CreateTexture2D failed: hr = 0x8007000E"},
        {E_INVALIDARG, ERR_CREATE_RESOURCE, L"ID3D11Device::CreateTexture2D failed: hr = 0x80070057"},
    };
    for (const auto& c : cases) {
        Resolution stage(Logger());
        ASSERT_EQ(stage.Init(m_gpu.Device(), 4, 4), 0);
        Log().ClearMessages();
        RefuseCalls(m_gpu.Device(), Slots::Device::kCreateTexture2D, &RefusingCreateTexture2D, c.failure,
                    [&] { EXPECT_EQ(stage.Init(m_gpu.Device(), 8, 6), c.expected); });
        EXPECT_TRUE(LoggedError(L"DX11Resolution", L"Resolution::Init", c.message));
        EXPECT_EQ(stage.GetSize().cx, 0);
        EXPECT_EQ(stage.GetSize().cy, 0);
        // The next set-up succeeds.
        const CpuPicture input(8, 6, 0xFF606060);
        EXPECT_TRUE(MatchesPicture(Double(stage, input), EvaluateNetwork(input).output, kTolerance)) << "after the failure";
    }
}

std::vector<D3D11_TEXTURE2D_DESC> g_madeTextures;
HRESULT STDMETHODCALLTYPE RecordCreateTexture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC* desc,
                                                const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    if (desc) g_madeTextures.push_back(*desc);
    using Create = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                               ID3D11Texture2D**);
    return reinterpret_cast<Create>(g_createTexture2D)(device, desc, data, texture);
}

TEST_F(ResolutionStage, BranchesAreComputedInOnePassIntoCornerSizedImagesOnly) {
    // The four branches at every texel corner (41 x 25 of them), two corners
    // of a row to a pixel of an array's slices, nothing at the doubled size;
    // a picture then costs no image of its own.
    Resolution stage(Logger());
    const CpuPicture input = NoisePicture(40, 24, 17);
    {
        VtablePatch patch(m_gpu.Device(), Slots::Device::kCreateTexture2D, reinterpret_cast<void*>(&RecordCreateTexture2D));
        g_createTexture2D = patch.Original();
        g_madeTextures.clear();
        ASSERT_EQ(stage.Init(m_gpu.Device(), 40, 24), 0);
        UINT pixels = 0;
        for (const D3D11_TEXTURE2D_DESC& desc : g_madeTextures) {
            EXPECT_LE(desc.Width, 41u);
            EXPECT_LE(desc.Height, 25u);
            pixels += desc.Width * desc.Height * desc.ArraySize;
        }
        EXPECT_LE(pixels, 4u * 42 * 25);  // 41 corners of a row rounded up to pairs
        g_madeTextures.clear();
        ComPtr<ID3D11Texture2D> source = Texture(input), target = Blank(80, 48);
        const size_t made = g_madeTextures.size();  // the test's own two
        stage.Process(source.Get(), target.Get());
        EXPECT_EQ(g_madeTextures.size(), made);
        // Every output pixel comes from one branch stored once in 8 bits, as
        // in the reference: one level of rounding apart at most.
        EXPECT_TRUE(MatchesPicture(Read(target.Get()), EvaluateNetwork(input).output, 1)) << "40 x 24 noise";
    }
}

// Process draws into targets of its own on the shared context. A caller with a target bound must
// find the same view there afterwards, which is compared by pointer.
TEST_F(ResolutionStage, ProcessBindsTheRenderTargetItFoundAgain) {
    Resolution stage(Logger());
    ASSERT_EQ(stage.Init(m_gpu.Device(), 4, 4), 0);
    ComPtr<ID3D11Texture2D> bound = Blank(16, 16);
    ComPtr<ID3D11RenderTargetView> boundView;
    ASSERT_HRESULT_SUCCEEDED(QuadDrawer::CreateTargetView(m_gpu.Device(), bound.Get(), DXGI_FORMAT_B8G8R8A8_UNORM, &boundView));
    {
        MultithreadLock lock(m_gpu.Context());
        ID3D11RenderTargetView* view = boundView.Get();
        m_gpu.Context()->OMSetRenderTargets(1, &view, nullptr);
    }
    ComPtr<ID3D11Texture2D> source = Texture(CpuPicture(4, 4, 0xFF112233));
    ComPtr<ID3D11Texture2D> target = Blank(8, 8);
    stage.Process(source.Get(), target.Get());
    ComPtr<ID3D11RenderTargetView> after;
    // OMGetRenderTargets hands out a new reference, which the ComPtr takes over and releases.
    m_gpu.Context()->OMGetRenderTargets(1, after.GetAddressOf(), nullptr);
    EXPECT_EQ(after.Get(), boundView.Get());
}

// Covers a stage without any set-up and one set up for 5 x 4 while the source is 4 x 4.
// EXPECT_EXIT runs the call in a child process, so the test itself goes on after the first exit.
// The pattern leaves the number in parentheses open.
TEST_F(ResolutionStage, ProcessWithoutASetUpForTheSourcesSizeIsABrokenPromise) {
    const char guard[] = "OnFatalError: DX11Resolution\\(\\d+\\): OrvaMediaAPI::Impl::Resolution::Process";
    Resolution stage(Logger());
    ComPtr<ID3D11Texture2D> source = Texture(CpuPicture(4, 4, 0xFF112233));
    ComPtr<ID3D11Texture2D> target = Blank(8, 8);
    EXPECT_EXIT(stage.Process(source.Get(), target.Get()), ::testing::ExitedWithCode(3), guard);
    ASSERT_EQ(stage.Init(m_gpu.Device(), 5, 4), 0);
    EXPECT_EXIT(stage.Process(source.Get(), target.Get()), ::testing::ExitedWithCode(3), guard);
}

}  // namespace
