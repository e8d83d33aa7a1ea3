/*
 * Plays a source on the window's thread while a DecodeThread fills a small queue with converted
 * pictures. Run opens the source, creates the module objects, sets the media type and the viewer's
 * settings, and then Play pops pictures, waits until they are due and hands them to Show, which
 * paints and presents them. After Play come the optional capture and reference files, the release
 * of the module objects and the printed verdict. The queue and the decoder's conversion lock,
 * which ResetDevice holds, tie the two threads together. Failures go through Fail into m_failure,
 * which decides the exit code.
 */
#include "demo/PlayerSession.h"

#include <d3d11.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "OrvaCommon.h"
#include "demo/BmpFile.h"
#include "demo/Bt601Reference.h"
#include "demo/ConsoleLogger.h"
#include "demo/DecodeThread.h"
#include "demo/PatternSource.h"
#include "demo/ResultText.h"
#include "demo/Say.h"
#include "demo/StreamMediaType.h"
#include "demo/Y4mSource.h"
#include "demo/YuvTestPattern.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostServices.h"
#include "host/objects/ImageFrameSource.h"
#include "host/objects/LoggerProvider.h"
#include "host/objects/PresentationContext.h"

namespace OrvaDemo {

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::CountingInvalidateSink;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostServices;
using OrvaPlayer::Host::ImageFrameSource;
using OrvaPlayer::Host::LoggerProvider;
using OrvaPlayer::Host::PresentationContext;
using Clock = std::chrono::steady_clock;

namespace {

// Frames converted ahead of the window: enough to ride out an uneven paint,
// few enough to keep the picture close to the decoder.
constexpr size_t kQueuedPictures = 4;

std::unique_ptr<VideoSource> MakeSource(const PlayerOptions& options) {
    if (options.input.empty()) return std::make_unique<PatternSource>(options.width, options.height);
    return std::make_unique<Y4mSource>(options.input);
}

}  // namespace

PlayerSession::PlayerSession(const PlayerOptions& options)
    : m_options(options),
      m_source(MakeSource(options)),
      m_window(options.width, options.height, L"Orva video player"),
      m_logger(ConsoleLogger::Create(static_cast<uint32_t>(options.logLevel))),
      m_queue(options.untimed ? 2 : kQueuedPictures) {
    OrvaPlayer::Common::CreateAttributes(m_attributes.GetAddressOf());
    ComPtr<LoggerProvider> provider = ComPtr<LoggerProvider>::Attach(new LoggerProvider(m_logger, L"[demo] "));
    m_attributes->SetUnknown(OrvaPlayer::Common::ATTR_LOGGER_PROVIDER, provider.Get());
}

// After Run the module objects are gone already: the repeated call finds no device and skips the
// reference check.
PlayerSession::~PlayerSession() {
    // Module objects first; they may still hold the logger.
    ReleaseModuleObjects();
    m_attributes = nullptr;
    OrvaPlayer::Common::ReleaseLoggerRef(m_logger);
}

// The Direct3D device is fetched first, because it cannot be asked for once m_device is let go;
// the reference taken here keeps it alive until the count is read. Call this only when no
// DecodeThread is running, since it empties the queue and drops the processer the thread was
// given.
void PlayerSession::ReleaseModuleObjects() {
    ComPtr<ID3D11Device> d3d;
    if (m_device)
        m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf()));
    m_queue.Flush();
    m_processer = nullptr;
    m_adjust = nullptr;
    m_layer = nullptr;
    m_presenter = nullptr;
    m_sink = nullptr;
    m_chain = nullptr;
    m_device = nullptr;
    // Every texture, view, program and swap chain holds the device: ours
    // must be the last reference now.
    if (d3d) {
        // Detach gives up the pointer without releasing it, so this one Release is ours and its
        // return value is the number of references left elsewhere. Zero means the device is gone;
        // 2 is reported as two references still held.
        const ULONG left = d3d.Detach()->Release();
        if (left != 0) Fail("the released module objects still hold the Direct3D device (" + std::to_string(left) +
                            " references)");
    }
}

bool PlayerSession::Fail(const std::string& reason) {
    if (m_failure.empty()) m_failure = reason;
    return false;
}

bool PlayerSession::Check(int32_t result, const char* what) {
    if (result >= 0) return true;
    return Fail(std::string(what) + " failed: " + ResultText::Describe(result));
}

// The device comes first, as the chain, the presentation context and the processer are built on
// it. A false return leaves what was created so far in the members, and ReleaseModuleObjects lets
// go of it.
bool PlayerSession::CreateModuleObjects() {
    m_factory = Orva_GetVideoDeviceFactory();
    if (!m_factory) return Fail("the module gave no video device factory");
    if (!Check(m_factory->CreateVideoDevice(m_window.Handle64(), m_attributes.Get(), m_device.GetAddressOf()),
               "creating the video device"))
        return false;
    BSTR description = nullptr;
    if (m_device->GetAdapterDescription(&description) >= 0 && description) {
        Say("demo: adapter \"%ls\", decoding caps 0x%X, HDR caps 0x%X\n", description, m_device->GetDecodingCaps(),
            m_device->GetHdrCaps());
        SysFreeString(description);
    }
    if (!Check(m_factory->CreateCanvasChain(m_device.Get(), m_attributes.Get(), m_chain.GetAddressOf()),
               "creating the canvas chain"))
        return false;
    m_sink = ComPtr<CountingInvalidateSink>::Attach(CountingInvalidateSink::Create());
    ComPtr<HostServices> services = ComPtr<HostServices>::Attach(HostServices::Create());
    ComPtr<PresentationContext> context =
        ComPtr<PresentationContext>::Attach(PresentationContext::Create(m_sink.Get(), services.Get(), m_device.Get()));
    if (!Check(m_factory->CreatePresenter(context.Get(), m_attributes.Get(), m_presenter.GetAddressOf()),
               "creating the presenter"))
        return false;
    if (!Check(m_presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(m_layer.GetAddressOf())),
               "asking the presenter for IPresentLayer"))
        return false;
    if (!Check(m_factory->CreateEffectAdjustColor(m_attributes.Get(), m_adjust.GetAddressOf()),
               "creating the colour effect"))
        return false;
    ComPtr<IImageEffect> effect;
    if (!Check(m_adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())),
               "asking the colour effect for IImageEffect"))
        return false;
    if (!Check(m_presenter->AddImageEffect(-1, effect.Get()), "adding the colour effect")) return false;
    if (!Check(m_factory->CreateVideoFrameProcesser(m_device.Get(), m_attributes.Get(), m_processer.GetAddressOf()),
               "creating the video frame processer"))
        return false;
    if (m_options.hdr10) {
        if (!(m_device->GetHdrCaps() & HDR_CAPS_SUPPORTED_AND_ENABLED))
            Say("demo: note: the display is not in HDR10 mode; the module will say so and go on in 8-bit\n");
        // The result is not passed on: a refusal is recorded and makes Run return 1 in the end,
        // but the stream still plays.
        Check(m_chain->EnableHdr10Output(true), "asking for HDR10 output");
    }
    return true;
}

bool PlayerSession::SetMediaType(const StreamFormat& format) {
    ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(StreamMediaType::Create(format));
    return Check(m_processer->SetSourceMediaType(type.Get()), "setting the stream's media type");
}

void PlayerSession::ApplySettings() {
    m_presenter->SetDisplayMode(static_cast<uint32_t>(m_options.mode));
    m_presenter->SetRotation(static_cast<uint32_t>(m_options.rotation));
    m_presenter->SetMirror(m_options.mirror ? 1 : 0);
    m_presenter->SetFlip(m_options.flip ? 1 : 0);
    m_adjust->SetBrightness(m_options.brightness);
    m_adjust->SetContrast(m_options.contrast);
    m_adjust->SetSaturation(m_options.saturation);
    m_adjust->SetTint(m_options.tint);
}

void PlayerSession::ReportWindow() {
    RECT client = {};
    GetClientRect(m_window.Handle(), &client);
    Say("demo: window client area %ld x %ld\n", client.right, client.bottom);
    if (client.right != m_options.width || client.bottom != m_options.height)
        // The screen clips a large window; the window manager widens a narrow one.
        Say("demo: note: %d x %d was asked for; the window got %ld x %ld on a %d x %d screen\n", m_options.width,
            m_options.height, client.right, client.bottom, GetSystemMetrics(SM_CXSCREEN),
            GetSystemMetrics(SM_CYSCREEN));
}

void PlayerSession::ClearBars(ICanvas* canvas) {
    // The presenter draws only the picture's rectangle; a flip-model back
    // buffer holds whatever an earlier frame left, so the bars are the host's.
    const SIZE size = canvas->GetSize();
    const RECT whole = {0, 0, size.cx, size.cy};
    canvas->Clear(&whole, 0x00000000);
}

bool PlayerSession::ResetDevice(DecodeThread& decoder) {
    // No conversion may run while the device goes away and comes back; the
    // pictures already made belong to the old device.
    std::lock_guard<std::mutex> lock(decoder.ConversionLock());
    ++m_resets;
    m_pictureOnDevice = false;
    IVideoDeviceEventCallback* dependants[] = {m_chain.Get(), m_layer.Get(), m_processer.Get()};
    // All three are told of the loss before ResetDevice, and told of the new start only when it
    // succeeded. The queue is emptied in between, so no old picture is left in it when the device
    // comes back.
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceLost();
    m_dropped += static_cast<int64_t>(m_queue.Flush());
    if (!Check(m_device->ResetDevice(), "resetting the video device")) return false;
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceReset();
    Say("demo: the video device was reset\n");
    return true;
}

bool PlayerSession::DropAndReset(DecodeThread& decoder) {
    // The picture in hand was made on the device that went away.
    ++m_dropped;
    return ResetDevice(decoder);
}

// False means that playback cannot go on. True does not mean that the picture was seen: a
// minimised window and a device that was lost but could be reset also return true, with the
// picture counted as dropped.
bool PlayerSession::Show(const Picture& picture, DecodeThread& decoder) {
    ComPtr<ImageFrameSource> source = ComPtr<ImageFrameSource>::Attach(ImageFrameSource::Create(picture.image.Get()));
    if (!Check(m_presenter->SetInputFrame(source.Get(), 0), "handing the picture to the presenter")) return false;
    ComPtr<ICanvas> canvas;
    int32_t result = m_chain->BeginPresent(canvas.GetAddressOf());
    if (result == QR_NO_AREA) {
        ++m_dropped;  // a minimised window shows nothing
        return true;
    }
    if (result == ERR_DEVICE_LOST || result == ERR_DEVICE_REMOVED) return DropAndReset(decoder);
    if (!Check(result, "starting a presentation")) return false;
    ClearBars(canvas.Get());
    result = m_layer->Paint(canvas.Get());
    // An HDR10 picture on an SDR canvas is still drawn; the module says so in its log.
    if (result < 0 && result != ERR_FORMAT_MISMATCH_10BIT) return Check(result, "painting");
    result = m_chain->EndPresent(canvas.Get());
    if (result == ERR_DEVICE_LOST || result == ERR_DEVICE_REMOVED) return DropAndReset(decoder);
    if (!Check(result, "presenting")) return false;
    // Counted only after EndPresent has succeeded, so m_lastShownIndex names a picture that was
    // really presented; WriteReference draws that one again.
    ++m_shown;
    m_lastShownIndex = picture.index;
    m_pictureOnDevice = true;
    return true;
}

int64_t PlayerSession::Dropped() {
    // Pictures converted before a device reset and queued after it are
    // dropped by the queue.
    return m_dropped + static_cast<int64_t>(m_queue.StaleDropped());
}

void PlayerSession::Play(DecodeThread& decoder) {
    const StreamFormat& format = m_source->Format();
    const double frameSeconds = static_cast<double>(format.rateDenominator) / format.rateNumerator;
    const auto frameDuration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
    Clock::time_point start;
    int64_t firstIndex = -1;
    // Both start and firstIndex are captured by reference, so setting them anew moves the whole
    // schedule. With 30 frames/s and firstIndex 10, picture 13 is due 3 x 33.3 = 100 ms after
    // start.
    auto due = [&](int64_t index) { return start + frameDuration * (index - firstIndex); };
    bool resetDone = false;
    bool clockStarted = false;
    int resetsSeen = 0;

    for (;;) {
        m_window.PumpMessages();
        if (!IsWindow(m_window.Handle())) {
            m_windowClosed = true;
            break;
        }
        Picture picture;
        // The wait is short so that the window's messages are still handled when the decoder is
        // slow.
        const FrameQueue::PopResult popped = m_queue.Pop(&picture, std::chrono::milliseconds(20));
        if (popped == FrameQueue::PopResult::Finished) break;
        if (popped == FrameQueue::PopResult::Empty) continue;
        if (!m_options.untimed) {
            if (firstIndex < 0) {
                firstIndex = picture.index;
                start = Clock::now();
            }
            // Late: when the next picture is already due, this one is not shown.
            int64_t next = 0;
            // At 30 frames/s with firstIndex 0, picture 3 in hand and 170 ms gone, pictures 4 (133
            // ms) and 5 (167 ms) are both due: 3 and 4 are dropped and 5 is shown. With no next
            // picture in the queue, the one in hand is shown however late it is.
            while (m_queue.PeekIndex(&next) && due(next) <= Clock::now()) {
                Picture newer;
                if (m_queue.Pop(&newer, std::chrono::milliseconds(0)) != FrameQueue::PopResult::Picture) break;
                ++m_dropped;
                picture = std::move(newer);
            }
            // Sleeps in slices of at most 10 ms, so a wait of 25 ms takes about three, and
            // messages and a closed window are noticed between them.
            while (Clock::now() < due(picture.index) && !m_windowClosed) {
                std::this_thread::sleep_until(
                    std::min(due(picture.index), Clock::now() + std::chrono::milliseconds(10)));
                m_window.PumpMessages();
                m_windowClosed = !IsWindow(m_window.Handle());
            }
            if (m_windowClosed) break;
        }
        if (!Show(picture, decoder)) break;
        // The stream's clock starts once its first picture is on screen: the
        // first presentation (the swap chain's first frame, the programs'
        // first use) takes longer than a frame, and the next pictures would
        // be late for it.
        if (!m_options.untimed && !clockStarted && m_shown > 0) {
            // This picture becomes the zero point, so the one after it is due one frame from now.
            // If the window has been minimised from the start, m_shown is still 0 and the clock
            // set at the first pop stays in use.
            clockStarted = true;
            firstIndex = picture.index;
            start = Clock::now();
        }
        // The option counts frames from 1 and the index from 0: --reset-at 10 fires after index 9.
        // The test is >= and not ==, because picture 9 itself may have been dropped as late;
        // resetDone keeps it to one reset.
        if (!resetDone && m_options.resetAt > 0 && picture.index + 1 >= m_options.resetAt) {
            resetDone = true;
            if (!ResetDevice(decoder)) break;
        }
        // A reset takes longer than a frame: the clock starts again with the
        // next picture rather than dropping everything made meanwhile.
        if (m_resets != resetsSeen) {
            // The count also rises for resets made inside Show, so both kinds restart the clock.
            resetsSeen = m_resets;
            firstIndex = -1;
            clockStarted = false;
        }
        m_progress.Update(m_shown, Dropped(), (picture.index + 1) * frameSeconds);
    }
    m_progress.Finish();
}

// Paints the picture the presenter still holds once more and reads it back, so one must have been
// shown since the last reset. The read comes before EndPresent, because a flip-model back buffer
// cannot be relied on to keep the picture once presented. The three results are judged only
// afterwards, so that the presentation is ended even when painting or reading failed.
bool PlayerSession::Capture() {
    ComPtr<ICanvas> canvas;
    if (!Check(m_chain->BeginPresent(canvas.GetAddressOf()), "starting the capture's presentation")) return false;
    if (!canvas) return Fail("the window has no area to capture");
    ClearBars(canvas.Get());
    const int32_t painted = m_layer->Paint(canvas.Get());
    ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
    const int32_t captured = m_chain->GetCurrentImage(canvas.Get(), image.GetAddressOf());
    const int32_t presented = m_chain->EndPresent(canvas.Get());
    if (painted < 0 && painted != ERR_FORMAT_MISMATCH_10BIT) return Check(painted, "painting the capture");
    if (!Check(captured, "capturing the picture (GetCurrentImage)")) return false;
    // Recorded as a failure but no reason to stop: the image is already in memory and is still
    // saved.
    Check(presented, "presenting the capture");
    std::string error;
    if (!BmpFile::WriteBytes(m_options.capturePath, image->GetData(), image->GetSize(), &error))
        return Fail("the capture was not saved: " + error);
    Say("demo: captured %u bytes to %s\n", image->GetSize(), m_options.capturePath.c_str());
    return true;
}

// Draws the frame anew from its index, which only the pattern can do; OptionParser refuses
// --reference together with --input. Run calls this only when a frame was shown, so the index is
// not -1.
bool PlayerSession::WriteReference() {
    // The pattern's last shown frame, converted on the CPU as the GPU draws
    // it at the picture's own size.
    const StreamFormat& format = m_source->Format();
    YuvTestPattern pattern(format.width, format.height);
    const int chromaWidth = pattern.ChromaWidth(), chromaHeight = pattern.ChromaHeight();
    std::vector<uint8_t> luma(static_cast<size_t>(format.width) * format.height);
    std::vector<uint8_t> u(static_cast<size_t>(chromaWidth) * chromaHeight), v(u.size());
    PlaneTargets planes;
    planes.data[0] = luma.data();
    planes.data[1] = u.data();
    planes.data[2] = v.data();
    planes.pitch[0] = format.width;
    planes.pitch[1] = planes.pitch[2] = chromaWidth;
    pattern.Render(m_lastShownIndex, planes);
    std::string error;
    if (!BmpFile::WritePixels(m_options.referencePath, Bt601Reference::Convert420(planes, format.width, format.height),
                              format.width, format.height, &error))
        return Fail("the reference was not saved: " + error);
    Say("demo: reference of frame %lld saved to %s\n", static_cast<long long>(m_lastShownIndex + 1),
        m_options.referencePath.c_str());
    return true;
}

// A step that fails skips the later ones through ok, while the release, the summary and the
// verdict are still reached. Errors counted by the logger are printed but do not change the return
// value.
int PlayerSession::Run() {
    const auto startTime = Clock::now();
    ReportWindow();
    bool ok = m_source->Open() || Fail(m_source->Error());
    if (ok) Say("demo: playing %s\n", m_source->Format().description.c_str());
    ok = ok && CreateModuleObjects() && SetMediaType(m_source->Format());
    if (ok) {
        ApplySettings();
        // Zero stands for the whole stream. The pattern has no end of its own, so it gets 150
        // frames unless --frames says otherwise.
        const int64_t frames =
            m_options.frames > 0 ? m_options.frames : (m_options.input.empty() ? PlayerOptions::kPatternFrames : 0);
        // The decoder works with the session's source, processer and queue, so it must be joined
        // before they go. It is local to this block and therefore gone before
        // ReleaseModuleObjects.
        DecodeThread decoder(*m_source, m_processer.Get(), m_queue, frames);
        decoder.Start();
        Play(decoder);
        // Play may leave early, on a closed window or a failure, with the decoder still producing.
        // The queue is stopped first so that Join does not wait for a thread that is still filling
        // it, and the decoder's failure is read only after Join, when the thread has ended.
        m_queue.Stop();
        decoder.Join();
        if (!decoder.Failure().empty()) Fail(decoder.Failure());
        ok = m_failure.empty();
        if (m_windowClosed) Say("demo: the window was closed\n");
        if (m_shown == 0 && ok && !m_windowClosed)
            Fail(decoder.FramesRead() == 0 ? "the stream holds no frame" : "no frame could be shown");
        // The last shown picture is captured even after a failure further on.
        if (m_shown > 0 && !m_windowClosed) {
            // The presenter lets go of its picture when the device is lost.
            if (!m_options.capturePath.empty() && !m_pictureOnDevice)
                Fail("no picture was shown after the last device reset: there is none to capture");
            else if (!m_options.capturePath.empty())
                Capture();
            if (!m_options.referencePath.empty()) WriteReference();
        }
    }
    // Everything is let go before the verdict, so that it covers the release.
    ReleaseModuleObjects();
    const double seconds = std::chrono::duration<double>(Clock::now() - startTime).count();
    Say("demo: %lld frames shown, %lld dropped, %d device resets, %.1f frames/s over %.1f s\n",
        static_cast<long long>(m_shown), static_cast<long long>(Dropped()), m_resets,
        seconds > 0 ? m_shown / seconds : 0.0, seconds);
    Say("demo: %zu log messages, %zu errors\n", m_logger->MessageCount(), m_logger->ErrorCount());
    if (!m_failure.empty()) {
        Say("demo: FAILED: %s\n", m_failure.c_str());
        return 1;
    }
    Say("demo: OK\n");
    return 0;
}

}  // namespace OrvaDemo
