// An effect made through CreateInstance with a recording logger, a real
// Direct3D device behind a stand-in video device, and helpers that run
// Process on real textures and read the target back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "IImageAdjustColor.h"
#include "IImageFilterEffect.h"
#include "frame/ComPtr.h"
#include "tests/support/AdjustColorReference.h"
#include "tests/effects/TestImageFrame.h"
#include "tests/effects/TestVideoDevice.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"

namespace OrvaTest {

class AdjustColorFixture : public ::testing::Test {
public:
    // The channels of a readback pixel as floats (R32G32B32A32, B8G8R8A8 or
    // R10G10B10A2).
    static void Channels(const Readback& readback, UINT x, UINT y, float out[4]);
    static Colour FromBgra(uint32_t pixel);
    // A palette with black, white, primaries, greys and mixed colours, some
    // with partial alpha.
    static std::vector<uint32_t> Palette(UINT count);

protected:
    void SetUp() override;

    void Apply(const AdjustSettings& settings);
    // B8G8R8A8 source texture with the given pixels (0xAARRGGBB).
    ComPtr<ID3D11Texture2D> Source(UINT width, UINT height, const std::vector<uint32_t>& pixels);
    ComPtr<ID3D11Texture2D> Target(UINT width, UINT height, DXGI_FORMAT format);
    // Process from a frame over `source` (its whole texture) into a new target
    // of `format`; returns the result and fills `readback` on success.
    int32_t Run(ID3D11Texture2D* source, DXGI_FORMAT format, Readback* readback);

    D3DTestDevice m_gpu;
    HostLogging m_logging;
    ComPtr<TestVideoDevice> m_videoDevice;
    ComPtr<OrvaMediaAPI::IImageAdjustColor> m_adjust;
    ComPtr<OrvaMediaAPI::IImageFilterEffect> m_effect;
};

}  // namespace OrvaTest
