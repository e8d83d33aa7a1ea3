/*
 * Builds a colour adjustment effect and runs it over real textures for the tests. SetUp prepares
 * the devices and two interfaces of one effect but leaves Initialize to the test, so Run needs
 * that call first. A picture goes from Source through Run, which makes a target of the same size,
 * into a Readback that Channels turns into floats. FromBgra brings the source pixel to the same 0
 * to 1 scale, ready for a reference calculation.
 */
#include "tests/effects/AdjustColorFixture.h"

#include <cstring>

#include "effects/DX11EffectAdjustColor.h"
#include "frame/LoggerHolder.h"

namespace OrvaTest {

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

void AdjustColorFixture::SetUp() {
    // A fatal failure in SetUp keeps the test body from running, so tests can use the members
    // below without checking them.
    ASSERT_NE(RendererModule(), nullptr);
    ASSERT_TRUE(m_gpu.Valid());
    m_videoDevice = TestVideoDevice::Create(m_gpu.Device());
    ASSERT_EQ(DX11EffectAdjustColor::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()),
                                                    m_adjust.GetAddressOf()),
              0);
    ASSERT_TRUE(m_adjust);
    // m_effect is a second reference to the object behind m_adjust, so values set through one show
    // in what the other processes.
    ASSERT_EQ(m_adjust.As(IID_IImageFilterEffect, reinterpret_cast<void**>(m_effect.GetAddressOf())), S_OK);
}

void AdjustColorFixture::Apply(const AdjustSettings& settings) {
    m_adjust->SetBrightness(settings.brightness);
    m_adjust->SetContrast(settings.contrast);
    m_adjust->SetSaturation(settings.saturation);
    m_adjust->SetTint(settings.tint);
}

ComPtr<ID3D11Texture2D> AdjustColorFixture::Source(UINT width, UINT height, const std::vector<uint32_t>& pixels) {
    return m_gpu.CreateTexture(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data());
}

ComPtr<ID3D11Texture2D> AdjustColorFixture::Target(UINT width, UINT height, DXGI_FORMAT format) {
    return m_gpu.CreateTexture(width, height, format, nullptr);
}

int32_t AdjustColorFixture::Run(ID3D11Texture2D* source, DXGI_FORMAT format, Readback* readback) {
    D3D11_TEXTURE2D_DESC desc = {};
    source->GetDesc(&desc);
    ComPtr<ID3D11Texture2D> target = Target(desc.Width, desc.Height, format);
    auto sourceFrame = TestImageFrame::Create(source);
    auto targetFrame = TestImageFrame::Create(target.Get());
    int32_t result = m_effect->Process(sourceFrame.Get(), targetFrame.Get());
    // On failure the readback stays as the caller passed it, so check the result before reading
    // it.
    if (result == 0) *readback = ReadTexture(m_gpu.Device(), m_gpu.Context(), target.Get());
    return result;
}

void AdjustColorFixture::Channels(const Readback& readback, UINT x, UINT y, float out[4]) {
    if (readback.format == DXGI_FORMAT_R32G32B32A32_FLOAT) {
        // A texel in this format already is four floats in red, green, blue, alpha order.
        std::memcpy(out, readback.At(x, y), 4 * sizeof(float));
        return;
    }
    Rgba c = readback.format == DXGI_FORMAT_R10G10B10A2_UNORM ? DecodeR10G10B10A2(readback.Pixel32(x, y))
                                                              : DecodeB8G8R8A8(readback.Pixel32(x, y));
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// For 0x40204060 the result is red 32/255, green 64/255, blue 96/255 and alpha 64/255.
Colour AdjustColorFixture::FromBgra(uint32_t pixel) {
    return Colour{((pixel >> 16) & 0xFF) / 255.0f, ((pixel >> 8) & 0xFF) / 255.0f, (pixel & 0xFF) / 255.0f,
                  (pixel >> 24) / 255.0f};
}

std::vector<uint32_t> AdjustColorFixture::Palette(UINT count) {
    std::vector<uint32_t> pixels = {
        0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00,
        0xFF010101, 0xFF404040, 0xFF7F7F7F, 0xFF808080, 0xFFBFBFBF, 0xFFFEFEFE, 0x80FFFFFF, 0x40204060,
    };
    // The fixed seed gives the same colours on each run. The shift drops the low byte, whose bits
    // vary least in such a generator, and leaves the top byte free for an alpha of 0xFF.
    uint32_t state = 0x12345678u;
    while (pixels.size() < count) {
        state = state * 1664525u + 1013904223u;
        pixels.push_back(0xFF000000u | (state >> 8));
    }
    // Cuts the list when fewer than the 16 fixed colours are asked for; the two with partial alpha
    // are the last of these and go first.
    pixels.resize(count);
    return pixels;
}

}  // namespace OrvaTest
