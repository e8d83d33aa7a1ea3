/*
 * Builds a video device and a processer through the module's factory, feeds the processer host
 * frames and reads its images back. SetUp must create the device first, because the processer is
 * made from it and TakeDevice asks it for the Direct3D device and context that ReadImage uses. The
 * processer, the device and the test share one logger, so clearing the messages marks where the
 * next check begins.
 */
#include "tests/convert/ProcesserFixture.h"

#include "OrvaServiceIds.h"
#include "VideoDeviceFactory.h"

namespace OrvaTest {

using namespace OrvaMediaAPI;

void ProcesserFixture::SetUp() {
    VideoDeviceFactory* factory = ModuleFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->CreateVideoDevice(m_window.Handle64(), m_logging.Attributes(), m_device.GetAddressOf()), 0);
    ASSERT_EQ(factory->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(), m_processer.GetAddressOf()), 0);
    ASSERT_TRUE(m_processer);
    // An ASSERT inside TakeDevice returns from that function alone; this wrapper makes SetUp stop
    // too.
    ASSERT_NO_FATAL_FAILURE(TakeDevice());
    m_logging.Logger().ClearMessages();
}

void ProcesserFixture::TakeDevice() {
    // The old pair is dropped before the request, so a failure leaves null rather than a stale
    // device.
    m_context = nullptr;
    m_d3d = nullptr;
    ASSERT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(m_d3d.GetAddressOf())),
              0);
    m_d3d->GetImmediateContext(m_context.GetAddressOf());
}

void ProcesserFixture::TearDown() {
    // Module objects go first, while the patch still stands; the patch goes before the double it
    // was given.
    m_context = nullptr;
    m_d3d = nullptr;
    m_processer = nullptr;
    m_device = nullptr;
    m_videoPatch.reset();
    m_video.reset();
}

VideoDeviceDouble& ProcesserFixture::UseVideoDouble() {
    // Later calls in the same test get the same double back, with its records kept.
    if (!m_video) {
        m_video = std::make_unique<VideoDeviceDouble>();
        m_videoPatch = std::make_unique<VideoServicesPatch>(m_video.get());
        EXPECT_TRUE(m_videoPatch->Ready());
    }
    return *m_video;
}

void ProcesserFixture::RefuseVideoServices() {
    m_videoPatch = std::make_unique<VideoServicesPatch>(nullptr);
    EXPECT_TRUE(m_videoPatch->Ready());
}

ComPtr<HostMediaType> ProcesserFixture::MediaType(const GUID& subtype, int32_t width, int32_t height,
                                                  uint32_t compression, VideoFormatBlock block) {
    return ComPtr<HostMediaType>::Attach(HostMediaType::Create(subtype, block, width, height, compression));
}

int32_t ProcesserFixture::SetType(const GUID& subtype, int32_t width, int32_t height, uint32_t compression) {
    ComPtr<HostMediaType> type = MediaType(subtype, width, height, compression);
    return m_processer->SetSourceMediaType(type.Get());
}

int32_t ProcesserFixture::Convert(IVideoFrame* frame, ComPtr<IImageFrame>* image) {
    *image = nullptr;
    return m_processer->ConvertToImageFrame(frame, image->GetAddressOf());
}

Readback ProcesserFixture::ReadImage(IImageFrame* image) {
    ComPtr<ID3D11Texture2D> texture;
    image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
    return ReadTexture(m_d3d.Get(), m_context.Get(), texture.Get());
}

std::vector<std::wstring> ProcesserFixture::TakeTexts() {
    std::vector<std::wstring> texts = m_logging.Logger().Texts();
    m_logging.Logger().ClearMessages();
    return texts;
}

bool ProcesserFixture::Logged(const std::wstring& text, uint32_t level) const {
    // Text and level must both match exactly.
    for (const auto& message : m_logging.Logger().Messages())
        if (message.text == text && message.level == level) return true;
    return false;
}

}  // namespace OrvaTest
