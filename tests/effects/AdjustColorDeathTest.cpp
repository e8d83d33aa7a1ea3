// Broken preconditions end the process through OnFatalError.
#include <gtest/gtest.h>

#include "effects/DX11EffectAdjustColor.h"
#include "tests/effects/AdjustColorFixture.h"

namespace {

using namespace OrvaTest;
using namespace OrvaMediaAPI;

// The text is a regular expression: \\(\\d+\\) accepts any number in the parentheses, so moving
// code about in the effect does not break the match, while the function name at the end still has
// to agree.
const char kInitializeGuard[] =
    "OnFatalError: DX11EffectAdjustColor\\(\\d+\\): OrvaMediaAPI::Impl::DX11EffectAdjustColor::Initialize";
const char kProcessGuard[] =
    "OnFatalError: DX11EffectAdjustColor\\(\\d+\\): OrvaMediaAPI::Impl::DX11EffectAdjustColor::Process";

using AdjustColorDeathTest = AdjustColorFixture;

// EXPECT_EXIT runs its statement in a child process, so the exit with code 3 ends the child alone
// and the parent goes on with its own effect untouched.
TEST_F(AdjustColorDeathTest, CreateInstanceIntoAnOccupiedPointer) {
    // A borrowed copy of the pointer without a reference of its own; it only has to be non-null.
    IImageAdjustColor* occupied = m_adjust.Get();
    EXPECT_EXIT(Impl::DX11EffectAdjustColor::CreateInstance(Impl::LoggerHolder(), &occupied),
                ::testing::ExitedWithCode(3),
                "OnFatalError: DX11EffectAdjustColor\\(\\d+\\): OrvaMediaAPI::Impl::DX11EffectAdjustColor::CreateInstance");
    EXPECT_EXIT(Impl::DX11EffectAdjustColor::CreateInstance(Impl::LoggerHolder(), nullptr),
                ::testing::ExitedWithCode(3), "CreateInstance");
}

TEST_F(AdjustColorDeathTest, InitializeWithAnotherKindOfDeviceOrOnAnotherDevice) {
    // Built over the same Direct3D device as the fixture's, so the argument 3 is what sets it
    // apart.
    auto otherKind = TestVideoDevice::Create(m_gpu.Device(), 3);
    EXPECT_EXIT(m_effect->Initialize(otherKind.Get()), ::testing::ExitedWithCode(3), kInitializeGuard);

    // Its own device again is a re-add (lifecycle tests); another one, even
    // over the same Direct3D device, is not.
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    auto another = TestVideoDevice::Create(m_gpu.Device());
    EXPECT_EXIT(m_effect->Initialize(another.Get()), ::testing::ExitedWithCode(3), kInitializeGuard);
}

TEST_F(AdjustColorDeathTest, ProcessWithFramesThatDoNotFit) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    auto texture = m_gpu.CreateTexture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
    auto other = m_gpu.CreateTexture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
    auto frame = TestImageFrame::Create(texture.Get());
    // The texture is 8 x 8 but the frame says 8 x 7, so this pair fails on unequal frame sizes.
    auto smaller = TestImageFrame::Create(other.Get(), 8, 7);
    // Both larger frames say 9 x 8 over 8 x 8 textures. Their sizes agree with each other, which
    // leaves the ninth column outside the texture as the only mismatch.
    auto larger = TestImageFrame::Create(texture.Get(), 9, 8);
    auto largerTarget = TestImageFrame::Create(other.Get(), 9, 8);
    // Has the right size but no texture, so the size comparison cannot be what stops it.
    auto empty = TestImageFrame::Create(nullptr, 8, 8);

    EXPECT_EXIT(m_effect->Process(frame.Get(), smaller.Get()), ::testing::ExitedWithCode(3), kProcessGuard);
    EXPECT_EXIT(m_effect->Process(larger.Get(), largerTarget.Get()), ::testing::ExitedWithCode(3), kProcessGuard);
    EXPECT_EXIT(m_effect->Process(empty.Get(), frame.Get()), ::testing::ExitedWithCode(3), kProcessGuard);
    EXPECT_EXIT(m_effect->Process(frame.Get(), nullptr), ::testing::ExitedWithCode(3), kProcessGuard);
}

}  // namespace
