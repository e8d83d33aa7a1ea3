// The player host: a window, the module's video device, canvas chain,
// presenter with a colour effect and video frame processer; a decoding
// thread converting the source's frames; the window's thread painting and
// presenting them on time, dropping what it cannot show in time.
#pragma once

#include <memory>
#include <string>

#include "OrvaMediaAPI.h"
#include "demo/FrameQueue.h"
#include "demo/PlayerOptions.h"
#include "demo/ProgressLine.h"
#include "demo/VideoSource.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostWindow.h"

namespace OrvaDemo {

class ConsoleLogger;
class DecodeThread;

class PlayerSession {
public:
    explicit PlayerSession(const PlayerOptions& options);
    ~PlayerSession();

    // 0 when everything worked, 1 otherwise (the reason is printed).
    int Run();

private:
    bool CreateModuleObjects();
    bool SetMediaType(const StreamFormat& format);
    void ApplySettings();
    void ReportWindow();
    void Play(DecodeThread& decoder);
    // Paints the picture into the next canvas and presents it.
    bool Show(const Picture& picture, DecodeThread& decoder);
    void ClearBars(OrvaMediaAPI::ICanvas* canvas);
    // Takes every object through OnDeviceLost, ResetDevice and OnDeviceReset.
    bool ResetDevice(DecodeThread& decoder);
    // A picture the lost device could not show: counted as dropped.
    bool DropAndReset(DecodeThread& decoder);
    bool Capture();
    // Lets go of every module object (pictures included) and checks that
    // none of them still holds the Direct3D device.
    void ReleaseModuleObjects();
    bool WriteReference();
    int64_t Dropped();
    // Records the first failure; always false.
    bool Fail(const std::string& reason);
    bool Check(int32_t result, const char* what);

    PlayerOptions m_options;
    std::unique_ptr<VideoSource> m_source;
    OrvaPlayer::Host::HostWindow m_window;
    ConsoleLogger* m_logger;
    OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Common::IAttributes> m_attributes;
    OrvaMediaAPI::VideoDeviceFactory* m_factory = nullptr;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::ICanvasChain> m_chain;
    OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Host::CountingInvalidateSink> m_sink;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImagePresenter> m_presenter;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IPresentLayer> m_layer;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImageAdjustColor> m_adjust;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IVideoFrameProcesser> m_processer;
    FrameQueue m_queue;
    ProgressLine m_progress;

    int64_t m_shown = 0;
    int64_t m_dropped = 0;
    int64_t m_lastShownIndex = -1;
    int m_resets = 0;
    // A picture has been shown since the last device reset (the presenter holds it).
    bool m_pictureOnDevice = false;
    bool m_windowClosed = false;
    std::string m_failure;
};

}  // namespace OrvaDemo
