// A frame a converter left interlaced, as a host hands it to the presenter
// through the module's exported factory: an HDR10 picture shown on the
// window's 8-bit canvas needs both the deinterlacing and the tone mapping.
// The captured back buffer shows whether the fields were blended.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "IImageFrame.h"
#include "OrvaAttributeKeys.h"
#include "OrvaServiceIds.h"
#include "frame/ComPtr.h"
#include "tests/present/ModuleHostFixture.h"
#include "tests/support/HdrReference.h"

using namespace OrvaMediaAPI;
using namespace PresenterTest;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

using InterlacedThroughModule = ModuleHostFixture;

// Green PQ codes of the two fields; red and blue are the same in both.
constexpr uint32_t kEvenGreen = 260, kOddGreen = 760, kRedBlue = 420;

uint32_t Code(uint32_t green) { return kRedBlue | (green << 10) | (kRedBlue << 20) | (3u << 30); }

// The green byte the tone mapping gives a PQ green code (red and blue fixed).
int ToneMappedGreen(double green) {
    const OrvaTest::Rgba sdr =
        OrvaTest::Hdr2SdrReference(OrvaTest::Rgba{kRedBlue / 1023.0f, float(green / 1023.0), kRedBlue / 1023.0f, 1.0f});
    return int(std::lround(std::min(1.0f, std::max(0.0f, sdr.g)) * 255));
}

int Green(uint32_t pixel) { return int((pixel >> 8) & 0xFF); }

TEST_F(InterlacedThroughModule, AnInterlacedHdr10FrameOnTheWindowIsDeinterlacedBeforeToneMapping) {
    // The window's size, so the picture is drawn 1:1 into the back buffer.
    const int width = 320, height = 180;
    ComPtr<IImageFrame> frame;
    ASSERT_EQ(m_images->CreateImage(width, height, frame.GetAddressOf(), true), 0);
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_GE(frame->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())), 0);
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    ASSERT_EQ(desc.Format, DXGI_FORMAT_R10G10B10A2_UNORM);
    std::vector<uint32_t> codes(size_t(width) * height);
    for (int y = 0; y < height; ++y) std::fill_n(codes.begin() + size_t(y) * width, width, Code(y % 2 ? kOddGreen : kEvenGreen));
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(device.GetAddressOf())),
              0);
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.GetAddressOf());
    context->UpdateSubresource(texture.Get(), 0, nullptr, codes.data(), UINT(width) * 4, 0);
    ASSERT_GE(frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, true), 0);

    Hand(frame.Get());
    Capture shot = PaintOnce();
    ASSERT_EQ(shot.width, width);
    ASSERT_EQ(shot.height, height);

    // The two fields would show as rows this far apart ...
    const int combed = std::abs(ToneMappedGreen(kOddGreen) - ToneMappedGreen(kEvenGreen));
    ASSERT_GT(combed, 40);
    // ... but every row of the picture, first and last included, shows the
    // blend of its pair, tone-mapped (within 3 of 255 for the two 10-bit
    // passes and the 8-bit rounding).
    const int blended = ToneMappedGreen((kEvenGreen + kOddGreen) / 2.0);
    for (int x : {0, width / 2, width - 1}) {
        for (int y = 0; y < height; ++y) {
            ASSERT_NEAR(Green(shot.At(x, y)), blended, 3) << x << ", " << y;
        }
    }
}

}  // namespace
