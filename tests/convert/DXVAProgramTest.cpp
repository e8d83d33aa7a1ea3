// The arithmetic of NV12TORGBPS on the real device: separate luma (R8, R16)
// and chroma (R8G8, R16G16) textures stand for the planes of an NV12 or P010
// surface, and every drawn pixel is compared with the BT.601 limited-range
// formula of the codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "convert/NV12ToRGBPass.h"
#include "convert/YuvToRgbConstants.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"

namespace {

using namespace OrvaMediaAPI::Impl;
using OrvaTest::Rgba;

// BT.601 limited range from the formula: codes of `bits` bits, the luma
// range 16-235 and chroma range 16-240 scaled by 2^(bits-8), Kr 0.299, Kb 0.114.
Rgba Program(double y, double u, double v, int bits) {
    const double n = std::pow(2.0, bits - 8);
    const double ey = (y - 16.0 * n) / (219.0 * n);
    const double pb = (u - 128.0 * n) / (224.0 * n);
    const double pr = (v - 128.0 * n) / (224.0 * n);
    const double kr = 0.299, kb = 0.114;
    const double r = ey + 2.0 * (1.0 - kr) * pr;
    const double b = ey + 2.0 * (1.0 - kb) * pb;
    const double g = (ey - kr * r - kb * b) / (1.0 - kr - kb);
    auto saturate = [](double x) { return static_cast<float>(std::min(1.0, std::max(0.0, x))); };
    return {saturate(r), saturate(g), saturate(b), 1.0f};
}

struct Sample {
    uint16_t y, u, v;  // codes: 8-bit, or 10-bit for the P010 planes
};

// Draws one 4 x 4 luma block (one 2 x 2 chroma block) per sample, so that
// the bilinear chroma fetch at the inner pixels sees that sample alone, and
// returns the colour drawn at each block's inner pixels.
class ProgramBench {
public:
    explicit ProgramBench(bool tenBit) : m_tenBit(tenBit) {}

    bool Draw(const std::vector<Sample>& samples, std::vector<Rgba>* drawn) {
        OrvaTest::RendererModule();
        if (!m_gpu.Valid()) return false;
        const UINT columns = static_cast<UINT>(std::ceil(std::sqrt(static_cast<double>(samples.size()))));
        const UINT rows = static_cast<UINT>((samples.size() + columns - 1) / columns);
        const UINT width = columns * 4, height = rows * 4;
        std::vector<uint16_t> luma(static_cast<size_t>(width) * height), chroma(static_cast<size_t>(width) * height / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            const UINT bx = static_cast<UINT>(i % columns), by = static_cast<UINT>(i / columns);
            for (UINT y = 0; y < 4; ++y)
                for (UINT x = 0; x < 4; ++x) luma[(by * 4 + y) * width + bx * 4 + x] = Stored(samples[i].y);
            for (UINT y = 0; y < 2; ++y)
                for (UINT x = 0; x < 2; ++x) {
                    const size_t at = ((by * 2 + y) * (width / 2) + bx * 2 + x) * 2;
                    chroma[at] = Stored(samples[i].u);
                    chroma[at + 1] = Stored(samples[i].v);
                }
        }
        auto lumaTexture = m_gpu.CreateTexture(width, height, m_tenBit ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM,
                                               Packed(luma).data(), D3D11_BIND_SHADER_RESOURCE);
        auto chromaTexture = m_gpu.CreateTexture(width / 2, height / 2,
                                                 m_tenBit ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM,
                                                 Packed(chroma).data(), D3D11_BIND_SHADER_RESOURCE);
        auto target = m_gpu.CreateTexture(width, height,
                                          m_tenBit ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
        if (!lumaTexture || !chromaTexture || !target) return false;
        ComPtr<ID3D11ShaderResourceView> lumaView, chromaView;
        ComPtr<ID3D11RenderTargetView> targetView;
        if (FAILED(m_gpu.Device()->CreateShaderResourceView(lumaTexture.Get(), nullptr, lumaView.GetAddressOf())) ||
            FAILED(m_gpu.Device()->CreateShaderResourceView(chromaTexture.Get(), nullptr, chromaView.GetAddressOf())) ||
            FAILED(m_gpu.Device()->CreateRenderTargetView(target.Get(), nullptr, targetView.GetAddressOf())))
            return false;

        NV12ToRGBPass pass;
        if (!pass.Load(m_gpu.Device()) || FAILED(pass.CreateQuad(m_gpu.Device()))) return false;
        // The stream declares nothing: BT.601, limited range, centred chroma.
        ColorDescription color;
        color.bits = m_tenBit ? 10 : 8;
        const SIZE lumaSize = {static_cast<LONG>(width), static_cast<LONG>(height)};
        const SIZE chromaSize = {static_cast<LONG>(width / 2), static_cast<LONG>(height / 2)};
        if (FAILED(pass.SetConstants(m_gpu.Device(), m_gpu.Context(),
                                     YuvToRgbConstants::From(color, lumaSize, chromaSize))))
            return false;
        pass.Draw(m_gpu.Context(), lumaView.Get(), chromaView.Get(), targetView.Get(), width, height);

        const auto pixels = OrvaTest::ReadTexture(m_gpu.Device(), m_gpu.Context(), target.Get());
        drawn->clear();
        for (size_t i = 0; i < samples.size(); ++i) {
            const UINT x = static_cast<UINT>(i % columns) * 4 + 1, y = static_cast<UINT>(i / columns) * 4 + 1;
            for (UINT d = 0; d < 2; ++d) {
                const uint32_t pixel = pixels.Pixel32(x + d, y + d);
                drawn->push_back(m_tenBit ? OrvaTest::DecodeR10G10B10A2(pixel) : OrvaTest::DecodeB8G8R8A8(pixel));
            }
        }
        return true;
    }

    int Bits() const { return m_tenBit ? 10 : 8; }
    float Tolerance() const { return m_tenBit ? 1.5f / 1023.0f : 1.5f / 255.0f; }

private:
    // P010 keeps the 10-bit code in the upper bits of 16.
    uint16_t Stored(uint16_t code) const { return m_tenBit ? static_cast<uint16_t>(code << 6) : code; }
    std::vector<uint8_t> Packed(const std::vector<uint16_t>& values) const {
        std::vector<uint8_t> bytes;
        for (uint16_t value : values) {
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            if (m_tenBit) bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
        return bytes;
    }

    bool m_tenBit;
    OrvaTest::D3DTestDevice m_gpu;
};

void ExpectNear(const Rgba& got, const Rgba& expected, float tolerance, const Sample& s) {
    EXPECT_NEAR(got.r, expected.r, tolerance) << s.y << " " << s.u << " " << s.v;
    EXPECT_NEAR(got.g, expected.g, tolerance) << s.y << " " << s.u << " " << s.v;
    EXPECT_NEAR(got.b, expected.b, tolerance) << s.y << " " << s.u << " " << s.v;
    EXPECT_NEAR(got.a, 1.0f, 0.01f);
}

void CheckGrid(bool tenBit, const std::vector<uint16_t>& lumaCodes, const std::vector<uint16_t>& chromaCodes) {
    std::vector<Sample> samples;
    for (uint16_t y : lumaCodes)
        for (uint16_t u : chromaCodes)
            for (uint16_t v : chromaCodes) samples.push_back({y, u, v});
    ProgramBench bench(tenBit);
    std::vector<Rgba> drawn;
    ASSERT_TRUE(bench.Draw(samples, &drawn));
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        const Rgba expected = Program(s.y, s.u, s.v, bench.Bits());
        ExpectNear(drawn[2 * i], expected, bench.Tolerance(), s);
        ExpectNear(drawn[2 * i + 1], expected, bench.Tolerance(), s);
    }
}

TEST(DXVAProgram, EightBitPlanesFollowTheFormulaOverAGrid) {
    CheckGrid(false, {0, 16, 60, 128, 200, 235, 255}, {0, 16, 90, 128, 200, 240, 255});
}

TEST(DXVAProgram, SixteenBitPlanesOfTenBitCodesFollowTheFormulaOverAGrid) {
    CheckGrid(true, {0, 64, 300, 512, 800, 940, 1023}, {0, 64, 300, 512, 800, 960, 1023});
}

TEST(DXVAProgram, BlackWhiteAndRedPointsAndClamping) {
    struct Case {
        bool tenBit;
        Sample sample;
        Rgba expected;
    };
    const Case cases[] = {
        {false, {16, 128, 128}, {0, 0, 0, 1}},      // black
        {false, {235, 128, 128}, {1, 1, 1, 1}},     // white
        {false, {81, 90, 240}, {1, 0, 0, 1}},       // BT.601 red
        {false, {0, 128, 128}, {0, 0, 0, 1}},       // below black clamps
        {false, {255, 128, 128}, {1, 1, 1, 1}},     // above white clamps
        {false, {255, 255, 255}, {1, 0.5f, 1, 1}},  // red and blue clamp, green does not
        {true, {64, 512, 512}, {0, 0, 0, 1}},       // 10-bit black
        {true, {940, 512, 512}, {1, 1, 1, 1}},      // 10-bit white
        {true, {1023, 512, 512}, {1, 1, 1, 1}},     // the top code clamps to white
    };
    for (const Case& c : cases) {
        ProgramBench bench(c.tenBit);
        std::vector<Rgba> drawn;
        ASSERT_TRUE(bench.Draw({c.sample}, &drawn));
        const Rgba formula = Program(c.sample.y, c.sample.u, c.sample.v, bench.Bits());
        ExpectNear(drawn[0], formula, bench.Tolerance(), c.sample);
        if (c.expected.g == 0.5f) {
            // Only the clamped channels have a fixed value.
            EXPECT_NEAR(drawn[0].r, 1.0f, 1.0f / 255.0f);
            EXPECT_NEAR(drawn[0].b, 1.0f, 1.0f / 255.0f);
            continue;
        }
        // The named points land on their colour within 2 steps of the target,
        // 10-bit white (940, 512, 512) included.
        const float step = c.tenBit ? 1.0f / 1023.0f : 1.0f / 255.0f;
        ExpectNear(drawn[0], c.expected, 2 * step, c.sample);
    }
}

}  // namespace
