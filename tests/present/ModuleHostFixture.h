// A host's set-up through the module's exported factory: video device,
// canvas chain on a window, image factory and presenter, with frames made
// from pixels and one presentation captured as the host would see it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ICanvasChain.h"
#include "IImageFactory.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "IVideoDevice.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/HostWindow.h"
#include "host/objects/ImageFrameSource.h"
#include "host/objects/PresentationContext.h"
#include "tests/support/CapturedBmp.h"
#include "tests/support/HostLogging.h"
#include "tests/support/PresenterHost.h"

namespace PresenterTest {

using OrvaMediaAPI::Impl::ComPtr;

inline constexpr uint32_t kBackground = 0x00404040;  // Clear's 0x00BBGGRR
inline constexpr uint32_t kBackgroundPixel = 0xFF404040;

using OrvaTest::Capture;
using OrvaTest::Decode;

class ModuleHostFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // A frame of the image factory with the given pixels (0xAARRGGBB, top down).
    ComPtr<OrvaMediaAPI::IImageFrame> FrameOf(const std::vector<uint32_t>& pixels, int width, int height);
    // A frame with red, green, blue and white quadrants.
    ComPtr<OrvaMediaAPI::IImageFrame> PatternFrame(int width, int height);
    ComPtr<OrvaPlayer::Host::ImageFrameSource> Hand(OrvaMediaAPI::IImageFrame* frame);
    // One presentation as a player does it; returns the captured picture
    // (and the size the canvas reported).
    Capture PaintOnce(int32_t* paintResult = nullptr, SIZE* canvasSize = nullptr);
    // What a host does when presenting reports a lost device: every holder
    // of device objects hears of the loss, the device is reset, and they
    // hear of the reset.
    void LoseAndResetTheDevice();

    OrvaTest::HostLogging m_logging;
    OrvaPlayer::Host::HostWindow m_window{320, 180};
    ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
    ComPtr<OrvaMediaAPI::ICanvasChain> m_chain;
    ComPtr<OrvaMediaAPI::IImageFactory> m_images;
    OrvaTest::PresenterHost m_host;
    ComPtr<OrvaPlayer::Host::CountingInvalidateSink>& m_sink = m_host.sink;
    ComPtr<OrvaPlayer::Host::HostServices>& m_services = m_host.services;
    ComPtr<OrvaPlayer::Host::PresentationContext>& m_context = m_host.context;
    ComPtr<OrvaMediaAPI::IImagePresenter>& m_presenter = m_host.presenter;
    ComPtr<OrvaMediaAPI::IPresentLayer>& m_layer = m_host.layer;
};

}  // namespace PresenterTest
