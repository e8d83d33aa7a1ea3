/*
 * Builds the device first, then the chain, image factory and presenter host made from it, so a
 * failed assertion stops the steps that need its result. Pixels become frames, and frames are
 * wrapped in sources and handed to the presenter. A paint draws the layer on a canvas taken from
 * the chain and captures it before the presentation ends.
 */
#include "tests/present/ModuleHostFixture.h"

#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"

namespace PresenterTest {

using namespace OrvaMediaAPI;

void ModuleHostFixture::SetUp() {
    VideoDeviceFactory* factory = OrvaTest::ModuleFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->CreateVideoDevice(m_window.Handle64(), m_logging.Attributes(), m_device.GetAddressOf()), 0);
    ASSERT_EQ(factory->CreateCanvasChain(m_device.Get(), m_logging.Attributes(), m_chain.GetAddressOf()), 0);
    ASSERT_EQ(factory->CreateImageFactory(m_device.Get(), m_logging.Attributes(), m_images.GetAddressOf()), 0);
    ASSERT_NO_FATAL_FAILURE(m_host.Create(m_device.Get(), m_logging.Attributes()));
}

ComPtr<IImageFrame> ModuleHostFixture::FrameOf(const std::vector<uint32_t>& pixels, int width, int height) {
    ComPtr<IImageFrame> frame;
    // Rows are tightly packed at four bytes a pixel, so a width of 64 gives a stride of 256.
    EXPECT_EQ(m_images->CreateImageWithBits(pixels.data(), width, height, width * 4, true, frame.GetAddressOf()), 0);
    return frame;
}

ComPtr<IImageFrame> ModuleHostFixture::PatternFrame(int width, int height) {
    constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With an odd size the middle goes right and down: a width of 5 splits into 2 and 3.
            bool right = x >= width / 2, bottom = y >= height / 2;
            pixels[size_t(y) * width + x] = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
        }
    }
    return FrameOf(pixels, width, height);
}

ComPtr<OrvaPlayer::Host::ImageFrameSource> ModuleHostFixture::Hand(IImageFrame* frame) {
    auto source = ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(frame));
    EXPECT_EQ(m_presenter->SetInputFrame(source.Get(), INVALIDATE_REPAINT), 0);
    return source;
}

Capture ModuleHostFixture::PaintOnce(int32_t* paintResult, SIZE* canvasSize) {
    ComPtr<ICanvas> canvas;
    EXPECT_EQ(m_chain->BeginPresent(canvas.GetAddressOf()), 0);
    if (!canvas) return Capture();
    if (canvasSize) *canvasSize = canvas->GetSize();
    // 65536 a side, far beyond the 320 by 180 window, so the clear need not know the canvas size.
    const RECT all = {0, 0, 1 << 16, 1 << 16};
    canvas->Clear(&all, kBackground);
    // A failed paint does not cut the presentation short: the result goes to the caller, and the
    // canvas is still captured and ended.
    int32_t result = m_layer->Paint(canvas.Get());
    if (paintResult) *paintResult = result;
    ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
    EXPECT_EQ(m_chain->GetCurrentImage(canvas.Get(), image.GetAddressOf()), 0);
    EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
    return image ? Decode(image.Get()) : Capture();
}

void ModuleHostFixture::LoseAndResetTheDevice() {
    ComPtr<IVideoDeviceEventCallback> chainEvents, imageEvents;
    ASSERT_EQ(m_chain->QueryInterface(IID_IVideoDeviceEventCallback, reinterpret_cast<void**>(chainEvents.GetAddressOf())),
              S_OK);
    ASSERT_EQ(m_images->QueryInterface(IID_IVideoDeviceEventCallback, reinterpret_cast<void**>(imageEvents.GetAddressOf())),
              S_OK);
    // All three holders hear of the loss before the device is reset. If the reset fails, the
    // assertion returns and none of them is told of a reset.
    chainEvents->OnDeviceLost();
    imageEvents->OnDeviceLost();
    m_layer->OnDeviceLost();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    chainEvents->OnDeviceReset();
    imageEvents->OnDeviceReset();
    m_layer->OnDeviceReset();
}

}  // namespace PresenterTest
