// The player host: a window, the module's video device, canvas chain,
// presenter with a colour effect and video frame processer; a decoding
// thread converting the source's frames; the window's thread painting and
// presenting them on time, dropping what it cannot show in time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "OrvaMediaAPI.h"
#include "demo/FrameQueue.h"
#include "demo/PlayerOptions.h"
#include "demo/ProgressLine.h"
#include "demo/VideoSource.h"
#include "frame/ComPtr.h"
#include "demo/PlayerWindow.h"
#include "demo/StreamColour.h"
#include "host/objects/CountingInvalidateSink.h"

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
    // Refuses, before any window opens, what cannot work: an input that
    // cannot be read or parsed, a capture folder that cannot be written.
    bool CheckBeforeWindow();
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
    // Saves the canvas's picture (BMP or PNG by the name's ending).
    bool Capture(const std::string& path);
    // The viewer's keys: what each does to the playback.
    void HandleKey(PlayerKey key, DecodeThread& decoder);
    void Seek(double seconds, DecodeThread& decoder);
    void Adjust(const char* what, int* value, int step);
    // Shows `text` in the picture for a moment (and says it on the console).
    void Notify(const std::string& text);
    // The picture handed to the presenter: `picture` itself, or a copy with
    // the statistics box and the last notice blended in.
    OrvaMediaAPI::IImageFrame* Compose(const Picture& picture);
    bool UpdateOverlay();
    std::vector<std::wstring> OverlayLines();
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
    std::unique_ptr<PlayerWindow> m_window;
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
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImageFactory> m_imageFactory;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImageCompositor> m_compositor;
    // The picture with the overlay blended in, kept for its size and format.
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImageFrame> m_composed;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImageFrame> m_overlay;
    std::vector<std::wstring> m_overlayLines;
    std::vector<std::wstring> m_statisticsLines;
    int m_overlayTextHeight = 0;
    FrameQueue m_queue;
    ProgressLine m_progress;

    int64_t m_shown = 0;
    int64_t m_dropped = 0;
    int64_t m_lastShownIndex = -1;
    int m_resets = 0;
    // A picture has been shown since the last device reset (the presenter holds it).
    bool m_pictureOnDevice = false;
    bool m_windowClosed = false;
    bool m_quit = false;
    std::string m_failure;

    std::chrono::steady_clock::time_point m_startTime = std::chrono::steady_clock::now();
    StreamColour m_colour;
    Picture m_lastPicture;
    bool m_paused = false;
    bool m_showStatistics = false;
    // The shown picture must be painted again (a setting or the overlay changed).
    bool m_repaint = false;
    // The stream's clock starts again with the next picture (resume, seek).
    bool m_restartClock = false;
    bool m_seekRefusalSaid = false;
    std::string m_notice;
    std::chrono::steady_clock::time_point m_noticeUntil;
    std::chrono::steady_clock::time_point m_statisticsDue;
    int m_shots = 0;
    // Milliseconds of the last paint and present, smoothed.
    double m_paintMs = 0;
    double m_presentMs = 0;
};

}  // namespace OrvaDemo
