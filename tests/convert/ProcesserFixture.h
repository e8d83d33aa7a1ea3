// A host's video frame processer: video device and processer made through
// the module's exported factory, media types and decoded frames of the host
// objects, and the output images read back.
#pragma once

#include <gtest/gtest.h>

#include <d3d11.h>

#include <memory>
#include <string>
#include <vector>

#include "IVideoDevice.h"
#include "IVideoFrameProcesser.h"
#include "MediaTypeRecords.h"
#include "frame/ComPtr.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "host/objects/HostWindow.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VideoDeviceDouble.h"
#include "tests/support/VideoServicesPatch.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaPlayer::Host::VideoFormatBlock;

class ProcesserFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A media type of the host objects, owned by the fixture's caller.
    static ComPtr<HostMediaType> MediaType(const GUID& subtype, int32_t width, int32_t height, uint32_t compression = 0,
                                           VideoFormatBlock block = VideoFormatBlock::VideoInfo2);
    int32_t SetType(const GUID& subtype, int32_t width, int32_t height, uint32_t compression = 0);

    // ConvertToImageFrame; the image (or null) goes into `image`.
    int32_t Convert(OrvaMediaAPI::IVideoFrame* frame, ComPtr<OrvaMediaAPI::IImageFrame>* image);
    Readback ReadImage(OrvaMediaAPI::IImageFrame* image);

    // Texts of the messages logged since the last call (all levels).
    std::vector<std::wstring> TakeTexts();
    bool Logged(const std::wstring& text, uint32_t level) const;

    // Puts the video device and context doubles (and NV12/P010 surfaces) in
    // place until the test's objects are gone.
    VideoDeviceDouble& UseVideoDouble();
    // Devices and contexts refuse the video interfaces until the test's
    // objects are gone, whether or not the platform has them.
    void RefuseVideoServices();

    // The video device's current Direct3D device and context (again after a reset).
    void TakeDevice();
    ID3D11Device* D3D() const { return m_d3d.Get(); }
    ID3D11DeviceContext* Context() const { return m_context.Get(); }

    HostLogging m_logging;
    OrvaPlayer::Host::HostWindow m_window{160, 90};
    ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
    ComPtr<OrvaMediaAPI::IVideoFrameProcesser> m_processer;
    ComPtr<ID3D11Device> m_d3d;
    ComPtr<ID3D11DeviceContext> m_context;
    std::unique_ptr<VideoDeviceDouble> m_video;
    std::unique_ptr<VideoServicesPatch> m_videoPatch;
};

}  // namespace OrvaTest
