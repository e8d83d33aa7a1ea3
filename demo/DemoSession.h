// What a player does with the module, end to end: a window, the video device,
// a canvas chain, a presenter with a colour effect, a stream of frames, a
// device-loss recovery and a capture of the picture on the screen.
#pragma once

#include <string>

#include "OrvaMediaAPI.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostWindow.h"
#include "host/objects/RecordingLogger.h"

namespace OrvaDemo {

using OrvaMediaAPI::Impl::ComPtr;

struct DemoOptions {
    int frames = 240;
    int width = 1280;
    int height = 720;
    bool hdr10 = false;
    std::wstring capturePath = L"orva-demo.bmp";
};

class DemoSession {
public:
    explicit DemoSession(const DemoOptions& options);
    ~DemoSession();

    // 0 when every step worked.
    int Run();

private:
    bool Create();
    // One frame from the decoder side to the screen; false on a failure that
    // ends the run.
    bool ShowFrame(int frameNumber);
    void ChangeSettings(int frameNumber);
    bool RecoverFromDeviceLoss();
    void ClearBars(OrvaMediaAPI::ICanvas* canvas);
    bool Capture();
    bool Check(int32_t result, const char* what);

    DemoOptions m_options;
    OrvaPlayer::Host::HostWindow m_window;
    OrvaPlayer::Host::RecordingLogger* m_logger;
    ComPtr<OrvaPlayer::Common::IAttributes> m_attributes;
    OrvaMediaAPI::VideoDeviceFactory* m_factory = nullptr;
    ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
    ComPtr<OrvaMediaAPI::ICanvasChain> m_chain;
    ComPtr<OrvaMediaAPI::IImageFactory> m_images;
    ComPtr<OrvaPlayer::Host::CountingInvalidateSink> m_sink;
    ComPtr<OrvaMediaAPI::IImagePresenter> m_presenter;
    ComPtr<OrvaMediaAPI::IPresentLayer> m_layer;
    ComPtr<OrvaMediaAPI::IImageAdjustColor> m_adjust;
    int m_presented = 0;
    int m_skipped = 0;
    int m_failures = 0;
    int m_recoveries = 0;
};

}  // namespace OrvaDemo
