// The image compositor on the real device: targets read back and compared
// with a CPU evaluation of the sampling and the blend equation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "effects/DX11ImageCompositor.h"
#include "frame/LoggerHolder.h"
#include "frame/MultithreadLock.h"
#include "tests/effects/TestImageFrame.h"
#include "tests/effects/TestVideoDevice.h"
#include "tests/support/ComSlots.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HdrReference.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/RefusedCall.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::Rgba;

namespace {

using PixelFn = std::function<uint32_t(UINT x, UINT y)>;

// Blends overlay frames into target frames through AlphaBlend and checks the pixels, result codes,
// log lines and reference counts that follow. The pixel functions Overlay, Background and
// HdrBackground fill the textures and also feed Expectation, which works out the same blend on the
// CPU; ExpectTarget then compares it with the target read back. BGRA targets take the overlay as
// it is, R10G10B10A2 targets take it converted to HDR10. The other tests refuse platform calls,
// bind foreign state, swap the device or break preconditions, and look at what the compositor
// leaves behind.
Rgba ChannelsOf(DXGI_FORMAT format, uint32_t pixel) {
    // Both formats take 32 bits a pixel, so the value itself does not tell them apart. Any format
    // other than R10G10B10A2 is decoded as BGRA.
    return format == DXGI_FORMAT_R10G10B10A2_UNORM ? OrvaTest::DecodeR10G10B10A2(pixel)
                                                    : OrvaTest::DecodeB8G8R8A8(pixel);
}

// Linear in all four channels, alpha included: f = 0 gives a and f = 1 gives b. Between 0.2 and
// 0.6, f = 0.25 gives 0.3.
Rgba Mix(Rgba a, Rgba b, float f) {
    return Rgba{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

// What the compositor should leave in the target, evaluated on the CPU: the
// quad of `rt` (clipped by the target) samples `rs` of the source bilinearly
// with clamped addressing, optionally converts the sample (the HDR path) and
// blends it: colour = s * s.a + d * (1 - s.a), alpha = s.a.
struct Expectation {
    UINT sourceWidth, sourceHeight;
    std::function<Rgba(UINT x, UINT y)> source;
    UINT targetWidth, targetHeight;
    std::function<Rgba(UINT x, UINT y)> target;
    // Both rectangles are in pixels, with right and bottom exclusive. rt may reach outside the
    // target and rs outside the source; neither may have zero width or height here, since At
    // divides by the size of rt.
    RECT rs, rt;
    // Identity unless a test sets it, so the initialiser lists for BGRA targets can stop at rt. It
    // runs on the filtered sample, before the blend.
    std::function<Rgba(Rgba)> convert = [](Rgba c) { return c; };

    // Takes normalised coordinates and weighs the four nearest texels, first along x in two rows,
    // then between the rows.
    Rgba Sample(double u, double v) const {
        auto texel = [&](int x, int y) {
            // The neighbours may lie one or more texels outside the source. Repeating the edge
            // texel is what clamped addressing does.
            x = x < 0 ? 0 : (x >= int(sourceWidth) ? int(sourceWidth) - 1 : x);
            y = y < 0 ? 0 : (y >= int(sourceHeight) ? int(sourceHeight) - 1 : y);
            return source(UINT(x), UINT(y));
        };
        // Texel centres sit at half coordinates, hence the 0.5. In a source 16 wide, u = 0.25
        // gives tx = 3.5, an even mix of texels 3 and 4, while u = 4.5 / 16 gives texel 4 alone.
        const double tx = u * sourceWidth - 0.5, ty = v * sourceHeight - 0.5;
        // floor rather than a plain cast, because tx can be negative at the left edge: -0.25 must
        // give texel -1 with weight 0.75, where truncation would give texel 0 with weight -0.25.
        const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
        const float fx = float(tx - x0), fy = float(ty - y0);
        return Mix(Mix(texel(x0, y0), texel(x0 + 1, y0), fx), Mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
    }

    Rgba At(UINT x, UINT y) const {
        const Rgba d = target(x, y);
        const double cx = x + 0.5, cy = y + 0.5;
        // The test is on the pixel centre, as the rasteriser does it. Pixels outside the quad keep
        // their old value, alpha included.
        if (cx < rt.left || cx >= rt.right || cy < rt.top || cy >= rt.bottom) return d;
        // Divides by the full width of rt, even where the target cuts it off, so clipping does not
        // change the scale. With rt from -10 to 14 and rs from 0 to 16, pixel 0 is (0.5 + 10) / 24
        // * 16 = 7 pixels into the source.
        const double u = (rs.left + (cx - rt.left) / (rt.right - rt.left) * (rs.right - rs.left)) / sourceWidth;
        const double v = (rs.top + (cy - rt.top) / (rt.bottom - rt.top) * (rs.bottom - rs.top)) / sourceHeight;
        const Rgba s = convert(Sample(u, v));
        const float a = s.a;
        // The old alpha of the target plays no part inside the quad. With s = 1, d = 0.2 and alpha
        // 0.5 the colour becomes 0.6 and the stored alpha 0.5.
        return Rgba{s.r * a + d.r * (1 - a), s.g * a + d.g * (1 - a), s.b * a + d.b * (1 - a), s.a};
    }
};

// Colour channels within `steps` of the target format's step, alpha within
// one step of its own depth.
void ExpectTarget(const OrvaTest::Readback& image, const Expectation& e, float steps, const char* what) {
    // Leaves only this helper when the readback is empty; the calling test goes on with its next
    // statement.
    ASSERT_FALSE(image.Empty()) << what;
    const bool tenBit = image.format == DXGI_FORMAT_R10G10B10A2_UNORM;
    // The allowance scales with the format: two steps are 2 / 255, about 0.0078, in an 8-bit
    // target, and three steps are 3 / 1023, about 0.0029, in a 10-bit one.
    const float tolerance = steps / (tenBit ? 1023.0f : 255.0f);
    // Two-bit alpha knows only 0, 1/3, 2/3 and 1, so half a step allows for rounding and nothing
    // more: 77 / 255 = 0.302 is stored as 0.333 and passes.
    const float alphaTolerance = tenBit ? 0.5f / 3.0f : 1.5f / 255.0f;
    int misses = 0;
    for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
            const Rgba got = ChannelsOf(image.format, image.Pixel32(x, y));
            const Rgba want = e.At(x, y);
            // Only the expected value is clamped to 0..1, because a UNORM target cannot hold
            // anything beyond that range.
            auto off = [](float a, float b, float t) { return std::fabs(a - std::fmin(std::fmax(b, 0.0f), 1.0f)) > t; };
            // The counter is the last operand, so it grows only for a pixel that is off. Five
            // pixels are described in full, the rest are just counted, and the total is checked
            // after the loops.
            if ((off(got.r, want.r, tolerance) || off(got.g, want.g, tolerance) || off(got.b, want.b, tolerance) ||
                 off(got.a, want.a, alphaTolerance)) &&
                ++misses <= 5) {
                ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << got.r << " " << got.g << " " << got.b
                              << " " << got.a << " instead of " << want.r << " " << want.g << " " << want.b << " "
                              << want.a;
            }
        }
    }
    EXPECT_EQ(misses, 0) << what;
}

// A pattern with colour changing in both directions and the given alpha.
uint32_t Overlay(UINT x, UINT y, uint32_t alpha) {
    // The masks wrap each channel within its byte, which gives sharp jumps as well as slopes: red
    // is 242 at x = 6 and 23 at x = 7. The colour is not premultiplied; the blend multiplies it by
    // alpha.
    const uint32_t r = (x * 37 + 20) & 0xFF, g = (y * 53 + 90) & 0xFF, b = ((x + y) * 17) & 0xFF;
    return (alpha << 24) | (r << 16) | (g << 8) | b;
}

// Red has no mask, so x must stay at 51 or below (51 * 5 = 255) to keep out of the alpha byte. The
// widest target here is 32 pixels, which ends at 155. Alpha is 255 throughout.
uint32_t Background(UINT x, UINT y) { return 0xFF000000u | ((x * 5) << 16) | (((y * 7) & 0xFF) << 8) | 0x60; }

// Red fills the low ten bits, green the next ten, blue the ten after and alpha the top two. Red
// wraps from x = 45 on, green from y = 27 on. Blue stays at 700 of 1023 and alpha at its full
// value 3.
uint32_t HdrBackground(UINT x, UINT y) { return ((x * 23) & 0x3FF) | (((y * 31 + 200) & 0x3FF) << 10) | (700u << 20) | (3u << 30); }

// Release returns the count left after the probe's own reference is gone, so the result is what
// others hold. It is only meaningful while no other thread takes or drops references.
ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Gives each test its own device, video device, log and compositor, so a device loss or cached
// object in one test cannot reach another.
class ImageCompositor : public ::testing::Test {
protected:
    void SetUp() override {
        // These checks come first because a fatal failure in SetUp skips the test body, which
        // would otherwise use a compositor that was not made.
        ASSERT_NE(OrvaTest::RendererModule(), nullptr);
        ASSERT_TRUE(m_gpu.Valid());
        m_video = OrvaTest::TestVideoDevice::Create(m_gpu.Device());
        ASSERT_EQ(DX11ImageCompositor::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()), m_video.Get(),
                                                      m_compositor.GetAddressOf()),
                  0);
    }

    ComPtr<ID3D11Texture2D> Texture(DXGI_FORMAT format, UINT width, UINT height, const PixelFn& pixel) {
        // Rows are packed without padding, one 32-bit value per pixel, so only formats of four
        // bytes a pixel may be passed.
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) pixels[size_t(y) * width + x] = pixel(x, y);
        return m_gpu.CreateTexture(width, height, format, pixels.data());
    }
    ComPtr<OrvaTest::TestImageFrame> Frame(DXGI_FORMAT format, UINT width, UINT height, const PixelFn& pixel) {
        // The reference to the new texture ends with this statement. Tests get at the pixels later
        // through the frame's GetBuffer, as Read does.
        return OrvaTest::TestImageFrame::Create(Texture(format, width, height, pixel).Get());
    }
    // Meant for frames that hold a texture of m_gpu. A frame of another device has to be read with
    // that device and its own context, as the device reset test does.
    OrvaTest::Readback Read(IImageFrame* frame) {
        ComPtr<ID3D11Texture2D> texture;
        frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
        MultithreadLock lock(m_gpu.Context());
        return OrvaTest::ReadTexture(m_gpu.Device(), m_gpu.Context(), texture.Get());
    }

    // Members go in reverse order of declaration: the compositor is released first, then the video
    // device, the D3D device and last the logger they may write to.
    OrvaTest::HostLogging m_logging;
    OrvaTest::D3DTestDevice m_gpu;
    ComPtr<OrvaTest::TestVideoDevice> m_video;
    ComPtr<IImageCompositor> m_compositor;
};

TEST_F(ImageCompositor, BlendsTheSourceRectangleIntoTheTargetRectangle) {
    // Each row is one call on 32 x 24 pixels. In the 1:1 row both rectangles are 8 x 6, so target
    // pixel (3, 5) takes texel (4, 4) unfiltered. In the last row the source coordinate grows by
    // half a texel per pixel from 4, so target columns from 7 on show only texel 7, the edge.
    const struct {
        const char* what;
        UINT sw, sh;
        // Tells a null rectangle from a given one. When a flag is false, the call gets a null
        // pointer and the rectangle in the row is ignored.
        bool sourceRect, targetRect;
        RECT rs, rt;
        uint32_t alpha;
    } cases[] = {
        {"null rectangles stretch the whole source", 16, 8, false, false, {}, {}, 255},
        {"alpha 0 keeps the colour, clears the alpha", 16, 16, false, true, {}, {8, 4, 24, 20}, 0},
        {"alpha 1 replaces", 16, 16, false, true, {}, {8, 4, 24, 20}, 255},
        {"partial alpha blends", 16, 16, false, true, {}, {8, 4, 24, 20}, 96},
        {"a sub-rectangle 1:1", 16, 16, true, true, {4, 4, 12, 10}, {3, 5, 11, 11}, 200},
        {"a target rectangle partly outside is clipped", 16, 16, true, true, {0, 0, 16, 16}, {-10, -6, 14, 18}, 180},
        {"a source rectangle beyond the texture samples its edge", 8, 8, true, true, {4, 4, 16, 16}, {0, 0, 24, 24}, 255},
    };
    const UINT tw = 32, th = 24;
    for (const auto& c : cases) {
        // Copied so that the lambda holds its own value. Both lambda and copy last for one pass of
        // the loop, and the expectation below refers to them, so it must not outlive the pass
        // either.
        const uint32_t alpha = c.alpha;
        auto source = [alpha](UINT x, UINT y) { return Overlay(x, y, alpha); };
        ComPtr<OrvaTest::TestImageFrame> overlay = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, c.sw, c.sh, source);
        ComPtr<OrvaTest::TestImageFrame> target = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, tw, th, Background);
        EXPECT_EQ(m_compositor->AlphaBlend(overlay.Get(), c.sourceRect ? &c.rs : nullptr, target.Get(),
                                           c.targetRect ? &c.rt : nullptr),
                  0)
            << c.what;
        // A null rectangle stands for the whole texture, so the expectation gets the full extent
        // in its place. In the first row 16 x 8 is stretched to 32 x 24, by 2 across and 3 down.
        Expectation e{c.sw,
                      c.sh,
                      [&](UINT x, UINT y) { return OrvaTest::DecodeB8G8R8A8(source(x, y)); },
                      tw,
                      th,
                      [](UINT x, UINT y) { return OrvaTest::DecodeB8G8R8A8(Background(x, y)); },
                      c.sourceRect ? c.rs : RECT{0, 0, LONG(c.sw), LONG(c.sh)},
                      c.targetRect ? c.rt : RECT{0, 0, LONG(tw), LONG(th)}};
        ExpectTarget(Read(target.Get()), e, 2, c.what);
    }
}

TEST_F(ImageCompositor, Hdr10TargetGetsThePqCodedOverlay) {
    const UINT sw = 12, sh = 10, tw = 24, th = 20;
    const struct {
        const char* what;
        uint32_t alpha;
        bool white;
    } cases[] = {{"opaque white", 255, true}, {"opaque pattern", 255, false}, {"soft edge", 77, false}};
    for (const auto& c : cases) {
        const bool white = c.white;
        const uint32_t alpha = c.alpha;
        auto source = [=](UINT x, UINT y) { return white ? (alpha << 24) | 0xFFFFFFu : Overlay(x, y, alpha); };
        ComPtr<OrvaTest::TestImageFrame> overlay = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, sw, sh, source);
        ComPtr<OrvaTest::TestImageFrame> target = Frame(DXGI_FORMAT_R10G10B10A2_UNORM, tw, th, HdrBackground);
        // As large as the overlay, 12 x 10, so every texel lands on one pixel. The filter drops
        // out and the result shows the conversion and the blend alone.
        const RECT rt{6, 5, 18, 15};
        EXPECT_EQ(m_compositor->AlphaBlend(overlay.Get(), nullptr, target.Get(), &rt), 0) << c.what;
        // Background values are decoded but not converted: they are already in the target's
        // coding. Only the overlay's sample goes through the SDR-to-HDR reference, and the blend
        // then works on coded values.
        Expectation e{sw,
                      sh,
                      [&](UINT x, UINT y) { return OrvaTest::DecodeB8G8R8A8(source(x, y)); },
                      tw,
                      th,
                      [](UINT x, UINT y) { return OrvaTest::DecodeR10G10B10A2(HdrBackground(x, y)); },
                      RECT{0, 0, LONG(sw), LONG(sh)},
                      rt,
                      [](Rgba s) { return OrvaTest::Sdr2HdrReference(s); }};
        const OrvaTest::Readback image = Read(target.Get());
        ExpectTarget(image, e, 3, c.what);
        if (white) {
            // SDR white shows at 200 cd/m2.
            const Rgba pixel = OrvaTest::DecodeR10G10B10A2(image.Pixel32(10, 10));
            EXPECT_NEAR(pixel.r, OrvaTest::PqOf(200.0), 2.0 / 1023);
            EXPECT_NEAR(pixel.g, OrvaTest::PqOf(200.0), 2.0 / 1023);
            EXPECT_NEAR(pixel.b, OrvaTest::PqOf(200.0), 2.0 / 1023);
        }
    }
}

TEST_F(ImageCompositor, RefusedCallsLeaveTheTargetUnchanged) {
    ComPtr<OrvaTest::TestImageFrame> sdrTarget = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 16, 16, Background);
    ComPtr<OrvaTest::TestImageFrame> hdrTarget = Frame(DXGI_FORMAT_R10G10B10A2_UNORM, 16, 16, HdrBackground);
    ComPtr<OrvaTest::TestImageFrame> overlay =
        Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, [](UINT x, UINT y) { return Overlay(x, y, 255); });
    ComPtr<OrvaTest::TestImageFrame> hdrOverlay = Frame(DXGI_FORMAT_R10G10B10A2_UNORM, 8, 8, HdrBackground);
    // Claims 8 x 8 but has no texture, so the call gets past the size and fails at GetBuffer. The
    // next frame is the reverse: a real texture with a claimed width of 0.
    ComPtr<OrvaTest::TestImageFrame> noTexture = OrvaTest::TestImageFrame::Create(nullptr, 8, 8);
    ComPtr<OrvaTest::TestImageFrame> noArea = OrvaTest::TestImageFrame::Create(
        m_gpu.CreateTexture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr).Get(), 0, 8);
    const struct {
        const char* what;
        IImageFrame *source, *target;
        int32_t result;
        // Null where only the result code is checked.
        const wchar_t* message;
    } cases[] = {
        {"non-BGRA source on an HDR10 target", hdrOverlay.Get(), hdrTarget.Get(), ERR_INVALID_ARGUMENT, nullptr},
        // GetBuffer's code is written in hexadecimal here (ERR_NO_INTERFACE).
        {"target without texture", overlay.Get(), noTexture.Get(), ERR_FAILED,
         L"IImageFrame::GetBuffer failed: qr = 0xFFFFB5C4"},
        {"source without texture", noTexture.Get(), sdrTarget.Get(), ERR_FAILED,
         L"IImageFrame::GetBuffer failed: qr = 0xFFFFB5C4"},
        {"no source", nullptr, sdrTarget.Get(), ERR_INVALID_ARGUMENT, L"No source or target frame."},
        {"a source that claims no area", noArea.Get(), sdrTarget.Get(), ERR_INVALID_ARGUMENT, L"A frame without area: 0 x 8"},
    };
    // All rows share these two targets, so one comparison after the loop shows whether any of the
    // calls wrote to them.
    const OrvaTest::Readback sdrBefore = Read(sdrTarget.Get()), hdrBefore = Read(hdrTarget.Get());
    for (const auto& c : cases) {
        // Two rows expect the same text; without clearing, the line logged by the first would
        // satisfy the second.
        m_logging.Logger().ClearMessages();
        EXPECT_EQ(m_compositor->AlphaBlend(c.source, nullptr, c.target, nullptr), c.result) << c.what;
        if (c.message) {
            EXPECT_TRUE(m_logging.Logger().Contains(c.message)) << c.what;
        }
    }
    EXPECT_EQ(Read(sdrTarget.Get()).bytes, sdrBefore.bytes);
    EXPECT_EQ(Read(hdrTarget.Get()).bytes, hdrBefore.bytes);
}

// Each platform object the call needs, refused once on a fresh compositor:
// one level-1 line under the step that failed, ERR_CREATE_RESOURCE, and the
// target as it was. The target's view is made before the overlay is looked
// at, so a refused view wins over an overlay the HDR10 path would refuse.
TEST_F(ImageCompositor, RefusedPlatformObjectsFailTheCallAndLeaveTheTarget) {
    const struct {
        const char* what;
        // The slot picks the device method and the replacement answers in its place. The function
        // passes as void*, so the compiler cannot tell whether its signature fits the slot; the
        // two must be changed together.
        size_t slot;
        void* replacement;
        HRESULT result;
        bool hdrTarget;
        bool hdrOverlay;  // an R10G10B10A2 overlay, which the HDR10 path refuses
        bool warm;  // one blend already done: the texture-map programs and the blend state exist
        const wchar_t* message;
        // Only the method's own name; the namespace and class are put in front when it is
        // compared. For the HDR10 rows it also shows whether the blend or the conversion pass met
        // the refusal.
        const wchar_t* function;
    } cases[] = {
        {"target view", OrvaTest::Slots::Device::kCreateRenderTargetView, reinterpret_cast<void*>(&OrvaTest::RefusingCreateTargetView), E_INVALIDARG,
         false, false, false, L"ID3D11Device::CreateRenderTargetView failed: hr = 0x80070057", L"AlphaBlend"},
        {"target view before an overlay HDR10 refuses", OrvaTest::Slots::Device::kCreateRenderTargetView,
         reinterpret_cast<void*>(&OrvaTest::RefusingCreateTargetView), E_INVALIDARG, true, true, false,
         L"ID3D11Device::CreateRenderTargetView failed: hr = 0x80070057", L"AlphaBlend"},
        {"source view", OrvaTest::Slots::Device::kCreateShaderResourceView, reinterpret_cast<void*>(&OrvaTest::RefusingCreateShaderView), E_INVALIDARG,
         false, false, false, L"ID3D11Device::CreateShaderResourceView failed: hr = 0x80070057", L"AlphaBlend"},
        {"source view of the conversion", OrvaTest::Slots::Device::kCreateShaderResourceView,
         reinterpret_cast<void*>(&OrvaTest::RefusingCreateShaderView), E_INVALIDARG, true, false, false,
         L"ID3D11Device::CreateShaderResourceView failed: hr = 0x80070057", L"SDRtoHDR"},
        {"vertex buffer", OrvaTest::Slots::Device::kCreateBuffer, reinterpret_cast<void*>(&OrvaTest::RefusingCreateBuffer), E_OUTOFMEMORY, false, false,
         false, L"ID3D11Device::CreateBuffer failed: hr = 0x8007000E", L"AlphaBlend"},
        {"vertex buffer of the conversion", OrvaTest::Slots::Device::kCreateBuffer, reinterpret_cast<void*>(&OrvaTest::RefusingCreateBuffer), E_OUTOFMEMORY,
         true, false, false, L"ID3D11Device::CreateBuffer failed: hr = 0x8007000E", L"SDRtoHDR"},
        {"blend state", OrvaTest::Slots::Device::kCreateBlendState, reinterpret_cast<void*>(&OrvaTest::RefusingCreateBlendState), E_OUTOFMEMORY, false,
         false, false, L"ID3D11Device::CreateBlendState failed: hr = 0x8007000E", L"AlphaBlend"},
        {"HDR10 copy of the overlay", OrvaTest::Slots::Device::kCreateTexture2D, reinterpret_cast<void*>(&OrvaTest::RefusingCreateTexture2D), E_OUTOFMEMORY,
         true, false, false, L"ID3D11Device::CreateTexture2D failed: hr = 0x8007000E", L"AlphaBlend"},
        {"texture-map program", OrvaTest::Slots::Device::kCreatePixelShader, reinterpret_cast<void*>(&OrvaTest::RefusingCreatePixelShader), E_FAIL,
         false, false, false, L"CreatePixelShader failed: hr = 0x80004005", L"LoadTextureMapShader"},
        {"SDR-to-HDR program", OrvaTest::Slots::Device::kCreatePixelShader, reinterpret_cast<void*>(&OrvaTest::RefusingCreatePixelShader), E_FAIL,
         true, false, true, L"CreatePixelShader failed: hr = 0x80004005", L"LoadSDRtoHDRPixelShader"},
    };
    ComPtr<OrvaTest::TestImageFrame> bgra =
        Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, [](UINT x, UINT y) { return Overlay(x, y, 255); });
    ComPtr<OrvaTest::TestImageFrame> hdr10 = Frame(DXGI_FORMAT_R10G10B10A2_UNORM, 8, 8, HdrBackground);
    // Takes the warm-up blend, so that the overlay and the target under test stay as they were
    // filled.
    ComPtr<OrvaTest::TestImageFrame> scratch = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, Background);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A compositor that has blended before keeps its programs and blend state and would not
        // ask for them again, so a shared one could miss the refusal.
        ComPtr<IImageCompositor> compositor;
        ASSERT_EQ(DX11ImageCompositor::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()),
                                                      m_video.Get(), compositor.GetAddressOf()),
                  0);
        // On a cold compositor a refused CreatePixelShader can hit the texture-map program first.
        // After one ordinary blend that program exists, and the next one asked for is the
        // SDR-to-HDR program.
        if (c.warm) {
            ASSERT_EQ(compositor->AlphaBlend(bgra.Get(), nullptr, scratch.Get(), nullptr), 0);
        }
        ComPtr<OrvaTest::TestImageFrame> target = c.hdrTarget ? Frame(DXGI_FORMAT_R10G10B10A2_UNORM, 16, 16, HdrBackground)
                                                              : Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 16, 16, Background);
        const OrvaTest::Readback before = Read(target.Get());
        // After the warm-up and the first readback, so that the count below covers the refused
        // call alone.
        m_logging.Logger().ClearMessages();
        // Frames and readback stay outside the lambda because they use the same device, whose
        // method is refused while it runs.
        OrvaTest::RefuseCalls(m_gpu.Device(), c.slot, c.replacement, c.result, [&] {
            EXPECT_EQ(compositor->AlphaBlend(c.hdrOverlay ? hdr10.Get() : bgra.Get(), nullptr, target.Get(), nullptr),
                      ERR_CREATE_RESOURCE);
        });
        const auto messages = m_logging.Logger().Messages();
        // Fatal, since the lines below index the first message. Exactly one is wanted: a failure
        // reported again further up the call chain would fail here too.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].level, 1u);
        EXPECT_EQ(messages[0].file, L"DX11ImageCompositor");
        EXPECT_EQ(messages[0].function, std::wstring(L"OrvaMediaAPI::Impl::DX11ImageCompositor::") + c.function);
        EXPECT_EQ(Read(target.Get()).bytes, before.bytes);
    }
}

TEST_F(ImageCompositor, BoundRenderTargetAndBlendStateAreBoundAgainAfterwards) {
    ComPtr<ID3D11Texture2D> elsewhere = m_gpu.CreateTexture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
    ComPtr<ID3D11RenderTargetView> boundView;
    ASSERT_HRESULT_SUCCEEDED(m_gpu.Device()->CreateRenderTargetView(elsewhere.Get(), nullptr, boundView.GetAddressOf()));
    D3D11_BLEND_DESC desc = {};
    // Unlike the compositor's own blend in every respect: it weighs the source by a constant
    // factor and adds it to the target. If it were left active during the call, the colours would
    // come out wrong.
    desc.RenderTarget[0].BlendEnable = TRUE;
    desc.RenderTarget[0].SrcBlend = D3D11_BLEND_BLEND_FACTOR;
    desc.RenderTarget[0].DestBlend = D3D11_BLEND_ONE;
    desc.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    desc.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    desc.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ONE;
    desc.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    desc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    ComPtr<ID3D11BlendState> boundBlend;
    ASSERT_HRESULT_SUCCEEDED(m_gpu.Device()->CreateBlendState(&desc, boundBlend.GetAddressOf()));
    // Four different values, so that a factor that is lost, reset to ones or restored in another
    // order shows up.
    const FLOAT factor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    {
        MultithreadLock lock(m_gpu.Context());
        ID3D11RenderTargetView* view = boundView.Get();
        m_gpu.Context()->OMSetRenderTargets(1, &view, nullptr);
        // The sample mask is not the default of all ones either, so a restore that passes the
        // default would be caught.
        m_gpu.Context()->OMSetBlendState(boundBlend.Get(), factor, 0x00FF00FF);
    }

    ComPtr<OrvaTest::TestImageFrame> overlay =
        Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 16, 16, [](UINT x, UINT y) { return Overlay(x, y, 128); });
    // The HDR10 target needs an extra pass for the conversion, which also draws somewhere, so the
    // restore is checked on both paths.
    for (DXGI_FORMAT format : {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM}) {
        const bool hdr = format == DXGI_FORMAT_R10G10B10A2_UNORM;
        ComPtr<OrvaTest::TestImageFrame> target = Frame(format, 16, 16, hdr ? PixelFn(HdrBackground) : PixelFn(Background));
        // Counted while the host's objects are bound, so the same binding is in place for the
        // second count.
        const ULONG viewCount = RefCount(boundView.Get()), blendCount = RefCount(boundBlend.Get());
        EXPECT_EQ(m_compositor->AlphaBlend(overlay.Get(), nullptr, target.Get(), nullptr), 0);

        ComPtr<ID3D11RenderTargetView> view;
        ComPtr<ID3D11BlendState> blend;
        FLOAT gotFactor[4] = {};
        UINT mask = 0;
        {
            MultithreadLock lock(m_gpu.Context());
            // The getters add a reference to what they return. Both are dropped again below,
            // before counting, or the counts would be one too high.
            m_gpu.Context()->OMGetRenderTargets(1, view.GetAddressOf(), nullptr);
            m_gpu.Context()->OMGetBlendState(blend.GetAddressOf(), gotFactor, &mask);
        }
        EXPECT_EQ(view.Get(), boundView.Get()) << (hdr ? "HDR10" : "8-bit");
        EXPECT_EQ(blend.Get(), boundBlend.Get()) << (hdr ? "HDR10" : "8-bit");
        EXPECT_EQ(mask, 0x00FF00FFu);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(gotFactor[i], factor[i]);
        view = nullptr;
        blend = nullptr;
        // An equal count shows that the compositor gave back the references it took when it saved
        // the state.
        EXPECT_EQ(RefCount(boundView.Get()), viewCount);
        EXPECT_EQ(RefCount(boundBlend.Get()), blendCount);
        // The host's blend state took no part: the overlay is blended by its alpha.
        Expectation e{16,
                      16,
                      [](UINT x, UINT y) { return OrvaTest::DecodeB8G8R8A8(Overlay(x, y, 128)); },
                      16,
                      16,
                      [hdr](UINT x, UINT y) {
                          return hdr ? OrvaTest::DecodeR10G10B10A2(HdrBackground(x, y))
                                     : OrvaTest::DecodeB8G8R8A8(Background(x, y));
                      },
                      RECT{0, 0, 16, 16},
                      RECT{0, 0, 16, 16}};
        // Set afterwards because only the HDR10 target needs it; the 8-bit pass keeps the
        // identity.
        if (hdr) e.convert = [](Rgba s) { return OrvaTest::Sdr2HdrReference(s); };
        ExpectTarget(Read(target.Get()), e, 3, hdr ? "HDR10 under a host blend state" : "8-bit under a host blend state");
    }
}

TEST_F(ImageCompositor, RepeatedCallsLeaveNoObjectsBehind) {
    // Keeps a reference of its own to the texture, so that its count can be watched apart from the
    // frame's.
    ComPtr<ID3D11Texture2D> overlayTexture =
        Texture(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, [](UINT x, UINT y) { return Overlay(x, y, 200); });
    ComPtr<OrvaTest::TestImageFrame> overlay = OrvaTest::TestImageFrame::Create(overlayTexture.Get());
    for (DXGI_FORMAT format : {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM}) {
        const bool hdr = format == DXGI_FORMAT_R10G10B10A2_UNORM;
        ComPtr<ID3D11Texture2D> targetTexture = Texture(format, 16, 16, hdr ? PixelFn(HdrBackground) : PixelFn(Background));
        ComPtr<OrvaTest::TestImageFrame> target = OrvaTest::TestImageFrame::Create(targetTexture.Get());
        // The first blend makes the objects that are kept between calls. Counting before it would
        // mistake them for leftovers.
        ASSERT_EQ(m_compositor->AlphaBlend(overlay.Get(), nullptr, target.Get(), nullptr), 0);
        const ULONG sourceCount = RefCount(overlayTexture.Get()), targetCount = RefCount(targetTexture.Get());
        const ULONG overlayFrames = RefCount(overlay.Get()), targetFrames = RefCount(target.Get());
        // Views and buffers refer back to their device, so one left over would also show in this
        // count.
        const ULONG deviceCount = RefCount(m_gpu.Device());
        for (int i = 0; i < 5; ++i) ASSERT_EQ(m_compositor->AlphaBlend(overlay.Get(), nullptr, target.Get(), nullptr), 0);
        // Views and buffers made per call are gone: nothing holds the
        // textures, frames or device more than before.
        EXPECT_EQ(RefCount(overlayTexture.Get()), sourceCount);
        EXPECT_EQ(RefCount(targetTexture.Get()), targetCount);
        EXPECT_EQ(RefCount(overlay.Get()), overlayFrames);
        EXPECT_EQ(RefCount(target.Get()), targetFrames);
        EXPECT_EQ(RefCount(m_gpu.Device()), deviceCount);
    }
}

TEST_F(ImageCompositor, WithoutADeviceTheCallFailsAndAfterTheResetItWorks) {
    ComPtr<OrvaTest::TestImageFrame> overlay =
        Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, [](UINT x, UINT y) { return Overlay(x, y, 255); });
    ComPtr<OrvaTest::TestImageFrame> target = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, Background);
    m_compositor->OnDeviceLost();
    // Taken after the loss. The same number after the failed blend shows that the call does not go
    // to the video device for a new device on its own.
    const int requests = m_video->ServiceRequests();
    EXPECT_EQ(m_compositor->AlphaBlend(overlay.Get(), nullptr, target.Get(), nullptr), ERR_NO_DEVICE);
    EXPECT_TRUE(m_logging.Logger().Contains(L"No D3D device."));
    EXPECT_EQ(m_video->ServiceRequests(), requests);
    EXPECT_EQ(Read(target.Get()).Pixel32(3, 3), Background(3, 3));

    // The reset brings a new device; frames of the new device blend again.
    OrvaTest::D3DTestDevice next;
    ASSERT_TRUE(next.Valid());
    // The new device has to be in place before OnDeviceReset, which asks the video device for it
    // and stops the process if there is none.
    m_video->SetDevice(next.Device());
    m_compositor->OnDeviceReset();
    const uint32_t red = 0xFFFF0000u;
    ComPtr<OrvaTest::TestImageFrame> nextOverlay =
        OrvaTest::TestImageFrame::Create(next.CreateTexture(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, std::vector<uint32_t>(16, red).data()).Get());
    // Made without initial data. The opaque overlay covers all of it, so the result does not
    // depend on what was there.
    ComPtr<ID3D11Texture2D> nextTargetTexture = next.CreateTexture(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
    ComPtr<OrvaTest::TestImageFrame> nextTarget = OrvaTest::TestImageFrame::Create(nextTargetTexture.Get());
    EXPECT_EQ(m_compositor->AlphaBlend(nextOverlay.Get(), nullptr, nextTarget.Get(), nullptr), 0);
    OrvaTest::Readback image;
    {
        // The fixture's Read is tied to the first device, so the new target is read with its own
        // device and context.
        MultithreadLock lock(next.Context());
        image = OrvaTest::ReadTexture(next.Device(), next.Context(), nextTargetTexture.Get());
    }
    EXPECT_EQ(image.Pixel32(2, 2), red);
}

TEST_F(ImageCompositor, AnswersOnlyItsOwnInterfaces) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(m_compositor->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf())), S_OK);
    // COM identity: asking for IUnknown has to give one fixed pointer for the object.
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(m_compositor.Get()));
    ComPtr<IImageCompositor> again;
    EXPECT_EQ(m_compositor->QueryInterface(IID_IImageCompositor, reinterpret_cast<void**>(again.GetAddressOf())), S_OK);
    // Starts out non-null, so the check below proves that a refused query clears the pointer and
    // does not just leave it alone.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_compositor->QueryInterface(IID_IImageFrame, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(m_compositor->QueryInterface(IID_IImageCompositor, nullptr), E_POINTER);
}

TEST_F(ImageCompositor, TheFactoryMakesOneThatBlends) {
    VideoDeviceFactory* factory = OrvaTest::ModuleFactory();
    ASSERT_NE(factory, nullptr);
    ComPtr<OrvaTest::TestImageFrame> overlay =
        Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, [](UINT x, UINT y) { return Overlay(x, y, 255); });
    ComPtr<OrvaTest::TestImageFrame> target = Frame(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, Background);
    ComPtr<OrvaTest::TestImageFrame> hdrTarget = Frame(DXGI_FORMAT_R10G10B10A2_UNORM, 8, 8, HdrBackground);
    // Taken before the factory is asked, so everything the new compositor holds must be gone again
    // for the counts to match. The fixture's own compositor is in both counts.
    const ULONG videoCount = RefCount(m_video.Get()), deviceCount = RefCount(m_gpu.Device());
    ComPtr<IImageCompositor> compositor;
    ASSERT_EQ(factory->CreateImageCompositor(m_video.Get(), m_logging.Attributes(), compositor.GetAddressOf()), 0);
    ASSERT_TRUE(compositor);
    EXPECT_EQ(compositor->AlphaBlend(overlay.Get(), nullptr, target.Get(), nullptr), 0);
    // An opaque overlay of the target's size goes over pixel for pixel, so the value can be
    // compared exactly instead of within a tolerance.
    EXPECT_EQ(Read(target.Get()).Pixel32(5, 2), Overlay(5, 2, 255));
    // An HDR10 blend leaves the overlay's copy held; the release drops it too.
    EXPECT_EQ(compositor->AlphaBlend(overlay.Get(), nullptr, hdrTarget.Get(), nullptr), 0);
    compositor = nullptr;  // the whole object goes with its last reference
    EXPECT_EQ(RefCount(m_video.Get()), videoCount);
    EXPECT_EQ(RefCount(m_gpu.Device()), deviceCount);
}

// Not on the fixture: it makes its own objects and uses an empty logger. On Windows each
// EXPECT_EXIT starts the test program anew and runs this test up to the statement, so everything
// above it has to work in the child too.
TEST(ImageCompositorDeathTest, BrokenPreconditionsStop) {
    ASSERT_NE(OrvaTest::RendererModule(), nullptr);
    OrvaTest::D3DTestDevice gpu;
    ASSERT_TRUE(gpu.Valid());
    ComPtr<OrvaTest::TestVideoDevice> video = OrvaTest::TestVideoDevice::Create(gpu.Device());
    ComPtr<OrvaTest::TestVideoDevice> otherKind = OrvaTest::TestVideoDevice::Create(gpu.Device(), 3);
    ComPtr<OrvaTest::TestVideoDevice> noDevice = OrvaTest::TestVideoDevice::Create(nullptr);
    // An output pointer that already holds something breaks the precondition. The 1 is never
    // followed; it only has to be non-null.
    IImageCompositor* occupied = reinterpret_cast<IImageCompositor*>(1);
    IImageCompositor* out = nullptr;
    // Exit code and text are both checked. The text names the function that stopped, which tells a
    // bad output pointer, caught in CreateInstance, from a bad video device, caught in the
    // constructor.
    EXPECT_EXIT(DX11ImageCompositor::CreateInstance(LoggerHolder(), video.Get(), &occupied),
                ::testing::ExitedWithCode(3), "DX11ImageCompositor::CreateInstance");
    EXPECT_EXIT(DX11ImageCompositor::CreateInstance(LoggerHolder(), video.Get(), nullptr), ::testing::ExitedWithCode(3),
                "DX11ImageCompositor::CreateInstance");
    EXPECT_EXIT(DX11ImageCompositor::CreateInstance(LoggerHolder(), otherKind.Get(), &out), ::testing::ExitedWithCode(3),
                "DX11ImageCompositor::DX11ImageCompositor");
    EXPECT_EXIT(DX11ImageCompositor::CreateInstance(LoggerHolder(), noDevice.Get(), &out), ::testing::ExitedWithCode(3),
                "DX11ImageCompositor::DX11ImageCompositor");
    // A reset after which the video device has no device to give.
    ComPtr<IImageCompositor> compositor;
    // This creation must succeed in the parent as well. The statement that follows runs only in
    // the child, so the loss and the null device do not touch the parent's objects.
    ASSERT_EQ(DX11ImageCompositor::CreateInstance(LoggerHolder(), video.Get(), compositor.GetAddressOf()), 0);
    EXPECT_EXIT(
        {
            compositor->OnDeviceLost();
            video->SetDevice(nullptr);
            compositor->OnDeviceReset();
        },
        ::testing::ExitedWithCode(3), "DX11ImageCompositor::OnDeviceReset");
}

}  // namespace
