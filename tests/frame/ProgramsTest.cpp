// The shared programs on the real device, read back and compared with a CPU
// evaluation of their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/MultithreadLock.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HdrReference.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"

using namespace OrvaMediaAPI::Impl;
using OrvaTest::D3DTestDevice;

namespace {

// Four packed floats, the same 16 bytes as an R32G32B32A32_FLOAT texel, which lets vectors be
// uploaded and texels be copied back directly.
struct Float4 {
    float r, g, b, a;
};

// --- CPU references ---------------------------------------------------------

Float4 Hdr2SdrReference(Float4 c) {
    const OrvaTest::Rgba out = OrvaTest::Hdr2SdrReference(OrvaTest::Rgba{c.r, c.g, c.b, c.a});
    return Float4{out.r, out.g, out.b, out.a};
}

Float4 Sdr2HdrReference(Float4 c) {
    const OrvaTest::Rgba out = OrvaTest::Sdr2HdrReference(OrvaTest::Rgba{c.r, c.g, c.b, c.a});
    return Float4{out.r, out.g, out.b, out.a};
}

// --- GPU side ----------------------------------------------------------------

class ProgramsTest : public ::testing::Test {
protected:
    // The fatal assertions keep a test's body from running without the module, the device or the
    // vertex program.
    void SetUp() override {
        ASSERT_NE(OrvaTest::RendererModule(), nullptr);
        ASSERT_TRUE(m_gpu.Valid());
        ASSERT_TRUE(LoadVertexProgram(m_gpu.Device(), &m_vertexShader, &m_layout));
    }

    // Draws `source` through `program` into a target of `targetFormat` with
    // the same size, and reads the target back.
    OrvaTest::Readback Run(Programs::Id program, ID3D11Texture2D* source, DXGI_FORMAT targetFormat) {
        ComPtr<ID3D11PixelShader> pixelShader;
        EXPECT_TRUE(LoadPixelProgram(m_gpu.Device(), program, &pixelShader));
        D3D11_TEXTURE2D_DESC desc = {};
        source->GetDesc(&desc);
        // Same size as the source and no initial data, so a target pixel stands for the source
        // texel at the same place.
        ComPtr<ID3D11Texture2D> target = m_gpu.CreateTexture(desc.Width, desc.Height, targetFormat, nullptr);
        ComPtr<ID3D11ShaderResourceView> view;
        ComPtr<ID3D11RenderTargetView> targetView;
        EXPECT_HRESULT_SUCCEEDED(m_gpu.Device()->CreateShaderResourceView(source, nullptr, view.GetAddressOf()));
        EXPECT_HRESULT_SUCCEEDED(m_gpu.Device()->CreateRenderTargetView(target.Get(), nullptr, targetView.GetAddressOf()));
        ComPtr<ID3D11Buffer> vertices;
        EXPECT_HRESULT_SUCCEEDED(QuadDrawer::CreateVertexBuffer(m_gpu.Device(), QuadDrawer::FullQuad(), &vertices));

        QuadPass pass;
        pass.layout = m_layout.Get();
        pass.vertexShader = m_vertexShader.Get();
        pass.pixelShader = pixelShader.Get();
        pass.vertices = vertices.Get();
        pass.views = view.GetAddressOfConst();
        pass.viewCount = 1;
        pass.target = targetView.Get();
        pass.viewport = QuadDrawer::Viewport(float(desc.Width), float(desc.Height));
        {
            // The context is locked for the draw alone; the lock is gone before the readback uses
            // the context.
            MultithreadLock lock(m_gpu.Context());
            QuadDrawer::Draw(m_gpu.Context(), pass);
        }
        return OrvaTest::ReadTexture(m_gpu.Device(), m_gpu.Context(), target.Get());
    }

    ComPtr<ID3D11Texture2D> FloatTexture(const std::vector<Float4>& pixels) {
        // One row with one texel per input, so the x of a result is the index of its input.
        return m_gpu.CreateTexture(UINT(pixels.size()), 1, DXGI_FORMAT_R32G32B32A32_FLOAT, pixels.data(),
                                   D3D11_BIND_SHADER_RESOURCE);
    }

    static Float4 At(const OrvaTest::Readback& readback, UINT x) {
        Float4 value;
        // Copied rather than cast, which asks nothing of the alignment or type of the readback
        // bytes.
        std::memcpy(&value, readback.At(x, 0), sizeof(value));
        return value;
    }

    // Declared first and so destroyed last, after the shader and layout made from it.
    D3DTestDevice m_gpu;
    ComPtr<ID3D11VertexShader> m_vertexShader;
    ComPtr<ID3D11InputLayout> m_layout;
};

TEST_F(ProgramsTest, ResourceTypeMatchesInAnyLetterCase) {
    // The number stays 102 and the spelling varies, so a lookup that compared types by exact case
    // would miss some of them.
    for (const wchar_t* type : {L"TEXTUREMAPVS", L"texturemapvs", L"TextureMapVS"}) {
        ProgramResource resource(102, type);
        EXPECT_NE(resource.Bytes(), nullptr) << type;
        EXPECT_GT(resource.Size(), 0u);
    }
    // The type alone is not enough: with another number no resource is found.
    ProgramResource wrongNumber(103, L"TEXTUREMAPVS");
    EXPECT_EQ(wrongNumber.Resource(), nullptr);
}

TEST_F(ProgramsTest, ReloadReplacesTheHeldObjects) {
    // Holding the old shader keeps it alive, so its address cannot be reused and a different
    // pointer really means a new object.
    ComPtr<ID3D11VertexShader> firstShader = m_vertexShader;
    ASSERT_TRUE(LoadVertexProgram(m_gpu.Device(), &m_vertexShader, &m_layout));
    EXPECT_NE(m_vertexShader.Get(), firstShader.Get());
}

TEST_F(ProgramsTest, TextureMapReproducesTheTextureExactly) {
    const UINT width = 7, height = 5;
    std::vector<uint32_t> pixels(width * height);
    // Varies all four channels along the texture: i = 0 is 0xFF300000 and i = 1 is 0xFE370E15.
    // Since alpha varies too, blending or a forced alpha would be noticed.
    for (UINT i = 0; i < pixels.size(); ++i) pixels[i] = 0x01000000u * (255 - i) + 0x00010203u * i * 7 + 0x00300000u;
    auto source = m_gpu.CreateTexture(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data(), D3D11_BIND_SHADER_RESOURCE);
    auto readback = Run(Programs::TextureMapPS, source.Get(), DXGI_FORMAT_B8G8R8A8_UNORM);
    ASSERT_EQ(readback.width, width);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) EXPECT_EQ(readback.Pixel32(x, y), pixels[y * width + x]) << x << "," << y;
}

// Tolerance: the programs' pow goes through the GPU's exp2/log2; 2e-3 absolute
// on outputs in 0..1 (and 2e-3 relative above 1).
constexpr float kTolerance = 2e-3f;

void ExpectNear(Float4 actual, Float4 expected, const char* what, int index) {
    // Absolute up to 1, relative above: an expected 0.5 allows 0.002, an expected 2.0 allows
    // 0.004.
    auto tolerance = [](float v) { return kTolerance * std::fmax(1.0f, std::fabs(v)); };
    EXPECT_NEAR(actual.r, expected.r, tolerance(expected.r)) << what << " #" << index;
    EXPECT_NEAR(actual.g, expected.g, tolerance(expected.g)) << what << " #" << index;
    EXPECT_NEAR(actual.b, expected.b, tolerance(expected.b)) << what << " #" << index;
    // Alpha gets no such allowance: EXPECT_FLOAT_EQ permits four units in the last place.
    EXPECT_FLOAT_EQ(actual.a, expected.a) << what << " #" << index;
}

TEST_F(ProgramsTest, Hdr2SdrMatchesTheFormulaOverASweep) {
    std::vector<Float4> inputs;
    for (int i = 0; i <= 40; ++i) {
        float v = i / 40.0f;
        // The channels move differently, which exposes swapped ones: i = 20 gives 0.5, 0.4, 0.5,
        // 0.5 and i = 40 gives 1, 0.8, 0, 0.75.
        inputs.push_back(Float4{v, v * 0.8f, 1.0f - v, 0.25f + v * 0.5f});
    }
    inputs.push_back(Float4{0.0f, 0.0f, 0.0f, 1.0f});
    inputs.push_back(Float4{0.508f, 0.508f, 0.508f, 1.0f});  // about 100 cd/m2
    inputs.push_back(Float4{1.0f, 1.0f, 1.0f, 1.0f});
    auto source = FloatTexture(inputs);
    auto readback = Run(Programs::Hdr2SdrPS, source.Get(), DXGI_FORMAT_R32G32B32A32_FLOAT);
    ASSERT_EQ(readback.width, inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) ExpectNear(At(readback, UINT(i)), Hdr2SdrReference(inputs[i]), "hdr2sdr", int(i));

    // The sweep fills indices 0 to 40 and the three extra inputs 41 to 43, so size() - 3 is black
    // and size() - 2 is grey.
    const size_t black = inputs.size() - 3, grey = inputs.size() - 2;
    // These fixed numbers do not go through the CPU reference, so an error shared by program and
    // reference could still show.
    EXPECT_NEAR(At(readback, UINT(black)).r, 0.0f, 1e-4f);
    EXPECT_NEAR(At(readback, UINT(grey)).r, 0.47f, 0.01f);
    EXPECT_NEAR(At(readback, UINT(grey)).b, 0.47f, 0.01f);
}

TEST_F(ProgramsTest, Sdr2HdrMatchesTheFormulaOverASweep) {
    std::vector<Float4> inputs;
    for (int i = 0; i <= 40; ++i) {
        float v = i / 40.0f;
        // i = 20 gives 0.5, 0.5, 0.25, 0.75; the square adds a channel that does not move
        // linearly.
        inputs.push_back(Float4{v, 1.0f - v, v * v, 1.0f - v * 0.5f});
    }
    inputs.push_back(Float4{1.0f, 1.0f, 1.0f, 1.0f});
    auto source = FloatTexture(inputs);
    auto readback = Run(Programs::Sdr2HdrPS, source.Get(), DXGI_FORMAT_R32G32B32A32_FLOAT);
    for (size_t i = 0; i < inputs.size(); ++i) ExpectNear(At(readback, UINT(i)), Sdr2HdrReference(inputs[i]), "sdr2hdr", int(i));

    Float4 white = At(readback, UINT(inputs.size() - 1));
    // White must come out with equal channels, and its level is checked against a fixed number
    // instead of the reference.
    EXPECT_NEAR(white.r, 0.58f, 0.005f);
    EXPECT_NEAR(white.g, 0.58f, 0.005f);
    EXPECT_NEAR(white.b, 0.58f, 0.005f);
}

}  // namespace
