// A host's view of the colour adjustment effect: created through the
// module's exported factory, navigated with QueryInterface, initialised with
// the module's own video device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "IImageAdjustColor.h"
#include "IImageFactory.h"
#include "IImageFilterEffect.h"
#include "IVideoDevice.h"
#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "effects/DX11EffectAdjustColor.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "tests/effects/AdjustColorFixture.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

using OrvaTest::ModuleFactory;

// Adopts the reference QueryInterface adds, so each result counts once until it is cleared. A
// failed query is recorded without ending the test, since ASSERT cannot be used in a function that
// returns a value.
template <class T>
ComPtr<T> Query(IUnknown* object, REFIID iid) {
    ComPtr<T> result;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf())), S_OK);
    return result;
}

TEST(AdjustColorInterfaces, TwoSidesOfOneObject) {
    IImageAdjustColor* adjust = nullptr;
    ASSERT_EQ(ModuleFactory()->CreateEffectAdjustColor(nullptr, &adjust), 0);
    ASSERT_NE(adjust, nullptr);

    auto unknown = Query<IUnknown>(adjust, IID_IUnknown);
    auto effect = Query<IImageFilterEffect>(adjust, IID_IImageFilterEffect);
    auto callback = Query<IVideoDeviceEventCallback>(adjust, IID_IVideoDeviceEventCallback);
    auto adjustAgain = Query<IImageAdjustColor>(effect.Get(), IID_IImageAdjustColor);
    // The factory hands out the second base; IUnknown and every interface of
    // the first base are the first base's pointer.
    EXPECT_NE(static_cast<void*>(unknown.Get()), static_cast<void*>(adjust));
    EXPECT_EQ(static_cast<void*>(effect.Get()), static_cast<void*>(unknown.Get()));
    EXPECT_EQ(static_cast<void*>(callback.Get()), static_cast<void*>(unknown.Get()));
    EXPECT_EQ(adjustAgain.Get(), adjust);
    // Both sides answer the same way.
    auto unknownFromEffect = Query<IUnknown>(effect.Get(), IID_IUnknown);
    EXPECT_EQ(unknownFromEffect.Get(), unknown.Get());

    EXPECT_EQ(adjust->QueryInterface(IID_IImageAdjustColor, nullptr), E_POINTER);
    EXPECT_EQ(effect->QueryInterface(IID_IImageEffect, nullptr), E_POINTER);
    // Starts as a non-null value so that the check for null proves a refused query clears the
    // output.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(adjust->QueryInterface(IID_IImageFrame, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    EXPECT_EQ(effect->GetEffectType(), 0u);

    // One count behind both sides: the host's reference plus the five above.
    adjustAgain = nullptr;
    unknownFromEffect = nullptr;
    callback = nullptr;
    // Six references less the three just cleared leave three, held by adjust, unknown and effect;
    // AddRef makes four.
    EXPECT_EQ(unknown->AddRef(), 4u);
    // Gives back the AddRef made through unknown. Using the other base for it shows that both
    // share the count.
    EXPECT_EQ(adjust->Release(), 3u);
    effect = nullptr;
    // Releases the smart pointer's reference by hand to see the count it returns. Detach has to
    // follow, or the destructor would release the same reference again.
    EXPECT_EQ(unknown.Get()->Release(), 1u);
    unknown.Detach();
    EXPECT_EQ(adjust->Release(), 0u);
}

TEST(AdjustColorInterfaces, EnabledWhenAnyValueIsNonZero) {
    using Setter = void (IImageAdjustColor::*)(int32_t);
    // Pointers to the four setters let one loop test each value alone, with the other three at 0.
    const Setter setters[] = {&IImageAdjustColor::SetBrightness, &IImageAdjustColor::SetContrast,
                              &IImageAdjustColor::SetSaturation, &IImageAdjustColor::SetTint};
    ComPtr<IImageAdjustColor> adjust;
    ASSERT_EQ(ModuleFactory()->CreateEffectAdjustColor(nullptr, adjust.GetAddressOf()), 0);
    auto effect = Query<IImageEffect>(adjust.Get(), IID_IImageEffect);
    EXPECT_EQ(effect->IsEnabled(), 0);
    for (Setter set : setters) {
        // Sign and size must not matter: 250 goes past 100, and INT32_MIN is the one value whose
        // negation does not fit in int32_t.
        for (int32_t value : {1, -1, 100, -100, 250, INT32_MIN}) {
            (adjust.Get()->*set)(value);
            EXPECT_EQ(effect->IsEnabled(), 1) << value;
            (adjust.Get()->*set)(0);
            EXPECT_EQ(effect->IsEnabled(), 0);
        }
    }
}

TEST(AdjustColorInterfaces, TheEffectKeepsTheHostLoggerUntilItGoes) {
    OrvaTest::HostLogging logging;
    // Counts are compared with this starting value, so references the logging helper holds itself
    // do not matter.
    const uint32_t before = logging.Logger().GetSharedCount();
    IImageAdjustColor* adjust = nullptr;
    ASSERT_EQ(ModuleFactory()->CreateEffectAdjustColor(logging.Attributes(), &adjust), 0);
    EXPECT_EQ(logging.Logger().GetSharedCount(), before + 1);
    // The last reference goes here, and with it the effect's one share of the logger.
    EXPECT_EQ(adjust->Release(), 0u);
    EXPECT_EQ(logging.Logger().GetSharedCount(), before);
}

// The whole path a host takes: the module's video device and image frames,
// the effect between two frames, a device reset in between.
TEST(AdjustColorInterfaces, AdjustsImageFramesOnTheModulesDeviceAcrossAReset) {
    OrvaPlayer::Host::HostWindow window(64, 64);
    OrvaTest::HostLogging logging;
    VideoDeviceFactory* factory = ModuleFactory();
    ComPtr<IVideoDevice> device;
    ASSERT_EQ(factory->CreateVideoDevice(window.Handle64(), logging.Attributes(), device.GetAddressOf()), 0);
    ComPtr<IImageFactory> images;
    ASSERT_EQ(factory->CreateImageFactory(device.Get(), logging.Attributes(), images.GetAddressOf()), 0);
    ComPtr<IImageAdjustColor> adjust;
    ASSERT_EQ(factory->CreateEffectAdjustColor(logging.Attributes(), adjust.GetAddressOf()), 0);
    auto effect = Query<IImageFilterEffect>(adjust.Get(), IID_IImageFilterEffect);
    ASSERT_EQ(effect->Initialize(device.Get()), 0);

    // The same settings go to the effect and to the reference calculation below.
    const OrvaTest::AdjustSettings settings{30, -20, 50, -60};
    adjust->SetBrightness(settings.brightness);
    adjust->SetContrast(settings.contrast);
    adjust->SetSaturation(settings.saturation);
    adjust->SetTint(settings.tint);

    const int32_t width = 8, height = 4;
    // 32 pixels: the 16 fixed colours and 16 generated ones.
    std::vector<uint32_t> pixels = OrvaTest::AdjustColorFixture::Palette(width * height);
    // Turns 0x40204060 into 0xFF204060, for example. It has to come before both uses of the
    // vector, as the upload and the expected colours read the same pixels.
    for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;  // the presenter's pictures are opaque

    // A failed ASSERT in here leaves only the lambda, so the reset and the second round still run.
    // Source and target are local and are released before the reset.
    auto adjustOnce = [&](const char* when) {
        SCOPED_TRACE(when);
        ComPtr<IImageFrame> source, target;
        // Rows are packed without padding, so the stride is 8 * 4 = 32 bytes.
        ASSERT_EQ(images->CreateImageWithBits(pixels.data(), width, height, width * 4, true, source.GetAddressOf()), 0);
        ASSERT_EQ(images->CreateImage(width, height, target.GetAddressOf(), false), 0);
        ASSERT_EQ(effect->Process(source.Get(), target.Get()), 0);

        // Asked for anew in each round, because the reset may put another Direct3D device behind
        // the video device.
        ComPtr<ID3D11Device> d3d;
        ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                     reinterpret_cast<void**>(d3d.GetAddressOf())),
                  0);
        ComPtr<ID3D11DeviceContext> context;
        d3d->GetImmediateContext(context.GetAddressOf());
        ComPtr<ID3D11Texture2D> texture;
        ASSERT_EQ(target->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())), 0);
        OrvaTest::Readback readback = OrvaTest::ReadTexture(d3d.Get(), context.Get(), texture.Get());
        ASSERT_FALSE(readback.Empty());
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                float actual[4];
                OrvaTest::AdjustColorFixture::Channels(readback, x, y, actual);
                auto expected = OrvaTest::EvaluateAdjustColor(
                    settings, OrvaTest::AdjustColorFixture::FromBgra(pixels[y * width + x]));
                // Allows one step of an 8-bit channel, about 0.0039, for rounding in the target,
                // plus the tolerance for float arithmetic.
                EXPECT_TRUE(OrvaTest::MatchesReference(expected, actual, 1.0f / 255.0f + OrvaTest::kFloatTolerance))
                    << "pixel (" << x << "," << y << ")";
            }
        }
    };

    adjustOnce("before the reset");
    // The order matters: effect and image factory let go of their device objects before
    // ResetDevice, and are told to rebuild only once it has succeeded.
    effect->OnDeviceLost();
    images->OnDeviceLost();
    ASSERT_EQ(device->ResetDevice(), 0);
    effect->OnDeviceReset();
    images->OnDeviceReset();
    adjustOnce("after the reset");
    // Other sources may log during a reset; only a message from the effect itself counts as a
    // failure.
    for (const auto& message : logging.Logger().Messages())
        EXPECT_NE(message.file, L"DX11EffectAdjustColor") << std::string(message.text.begin(), message.text.end());
}

// SetTint's offsets over the colour circle, and 0 taking them away again.
TEST(AdjustColorTint, OffsetsFollowTheColourCircle) {
    struct Case {
        int32_t tint;
        float red, green, blue;
    };
    // Opposite tints give exactly opposite offsets, but the steps are not linear: red is positive
    // at 50 and negative at 100, where the offsets are -90/255, 14/255 and 110/255.
    const Case cases[] = {
        {100, -0.352941f, 0.054902f, 0.431373f},
        {50, 0.249567f, -0.160832f, 0.305026f},
        {-50, -0.249567f, 0.160832f, -0.305026f},
        {-100, 0.352941f, -0.054902f, -0.431373f},
        {0, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The calculation is static, so it needs neither an effect nor a device.
        auto offsets = OrvaMediaAPI::Impl::DX11EffectAdjustColor::ComputeTintOffsets(c.tint);
        EXPECT_NEAR(offsets.red, c.red, 1e-6f) << c.tint;
        EXPECT_NEAR(offsets.green, c.green, 1e-6f) << c.tint;
        EXPECT_NEAR(offsets.blue, c.blue, 1e-6f) << c.tint;
    }
}

}  // namespace
