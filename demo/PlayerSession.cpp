/*
 * Plays one stream in one window, from the checks made before the window exists to the exit code.
 * Run opens the source, makes the window and the module's objects, and starts a DecodeThread that
 * puts converted pictures into a small queue. Play takes them out on the calling thread, times
 * them and passes them to Show, while keys handled in between pause, seek, adjust or save. A seek
 * or device reset flushes the queue, and the pictures' generation numbers tell Play when to
 * restart its clock. Failures are collected as text, which decides the result after the module
 * objects are released.
 */
#include "demo/PlayerSession.h"

#include <d3d11.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "OrvaCommon.h"
#include "demo/BmpFile.h"
#include "demo/Bt601Reference.h"
#include "demo/ConsoleLogger.h"
#include "demo/DecodeThread.h"
#include "demo/PatternSource.h"
#include "demo/PngFile.h"
#include "demo/TextOverlay.h"
#include "demo/WideText.h"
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

// The pattern is drawn at the requested window size. The seek request file is passed on only for
// standard input, where a producer has to restart the stream.
std::unique_ptr<VideoSource> MakeSource(const PlayerOptions& options) {
    if (options.input.empty()) return std::make_unique<PatternSource>(options.width, options.height);
    auto source = std::make_unique<Y4mSource>(options.input, options.name);
    if (options.input == "-" && !options.seekRequest.empty()) source->SetSeekRequestFile(options.seekRequest);
    return source;
}

}  // namespace

// The source is made here but not opened; CheckBeforeWindow does that, so that a failure can be
// reported. An untimed run queues two pictures instead of four. The attributes carry the logger
// provider and are handed to each module object made later, so they have to be filled first.
PlayerSession::PlayerSession(const PlayerOptions& options)
    : m_options(options),
      m_source(MakeSource(options)),
      m_logger(ConsoleLogger::Create(static_cast<uint32_t>(options.logLevel))),
      m_queue(options.untimed ? 2 : kQueuedPictures) {
    OrvaPlayer::Common::CreateAttributes(m_attributes.GetAddressOf());
    ComPtr<LoggerProvider> provider = ComPtr<LoggerProvider>::Attach(new LoggerProvider(m_logger, L"[demo] "));
    m_attributes->SetUnknown(OrvaPlayer::Common::ATTR_LOGGER_PROVIDER, provider.Get());
}

// After a normal Run the module objects are already gone: the release then finds no device and
// skips its reference check. It does the work itself when Run was not called or did not get that
// far.
PlayerSession::~PlayerSession() {
    // Module objects first; they may still hold the logger.
    ReleaseModuleObjects();
    m_attributes = nullptr;
    OrvaPlayer::Common::ReleaseLoggerRef(m_logger);
}

void PlayerSession::ReleaseModuleObjects() {
    // A reference of our own to the Direct3D device, taken while m_device can still be asked for
    // it. It outlives all the releases below, so that the last Release can tell how many holders
    // remain.
    ComPtr<ID3D11Device> d3d;
    if (m_device)
        m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf()));
    m_queue.Flush();
    m_lastPicture = Picture();
    m_composed = nullptr;
    m_overlay = nullptr;
    m_compositor = nullptr;
    m_imageFactory = nullptr;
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
        // Detach gives up the pointer without releasing it, so this explicit Release is the only
        // one. Release returns the number of references left, and anything but zero means an
        // object released above is still held somewhere.
        const ULONG left = d3d.Detach()->Release();
        if (left != 0) Fail("the released module objects still hold the Direct3D device (" + std::to_string(left) +
                            " references)");
    }
}

// Keeps the first reason only, since later failures often follow from it. It returns false so that
// callers can write "return Fail(...)".
bool PlayerSession::Fail(const std::string& reason) {
    if (m_failure.empty()) m_failure = reason;
    return false;
}

// Only negative codes are failures, as with an HRESULT; zero and positive codes pass. A caller
// that cares about a particular code has to test it before coming here.
bool PlayerSession::Check(int32_t result, const char* what) {
    if (result >= 0) return true;
    return Fail(std::string(what) + " failed: " + ResultText::Describe(result));
}

// Needs the window and the chosen m_colour. The device comes first because the canvas chain,
// presenter context, frame processer, image factory and compositor are all made from it. The first
// failure returns false at once and leaves what was made so far to ReleaseModuleObjects.
bool PlayerSession::CreateModuleObjects() {
    m_factory = Orva_GetVideoDeviceFactory();
    if (!m_factory) return Fail("the module gave no video device factory");
    if (!Check(m_factory->CreateVideoDevice(m_window->Handle64(), m_attributes.Get(), m_device.GetAddressOf()),
               "creating the video device"))
        return false;
    // The adapter line is information only, so a missing description is not an error. A returned
    // BSTR belongs to the caller and has to be freed with SysFreeString.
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
    // m_presenter and m_layer are two interfaces of one object: settings and input pictures go
    // through the first, painting and device notices through the second.
    if (!Check(m_presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(m_layer.GetAddressOf())),
               "asking the presenter for IPresentLayer"))
        return false;
    if (!Check(m_factory->CreateEffectAdjustColor(m_attributes.Get(), m_adjust.GetAddressOf()),
               "creating the colour effect"))
        return false;
    // The effect goes into the presenter through this interface, while m_adjust keeps the
    // interface with the setters. ApplySettings and Adjust can therefore change the colours
    // without adding the effect again.
    ComPtr<IImageEffect> effect;
    if (!Check(m_adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())),
               "asking the colour effect for IImageEffect"))
        return false;
    if (!Check(m_presenter->AddImageEffect(-1, effect.Get()), "adding the colour effect")) return false;
    if (!Check(m_factory->CreateVideoFrameProcesser(m_device.Get(), m_attributes.Get(), m_processer.GetAddressOf()),
               "creating the video frame processer"))
        return false;
    // The statistics box and notices: pictures the host draws, blended in
    // by the module's compositor.
    if (!Check(m_factory->CreateImageFactory(m_device.Get(), m_attributes.Get(), m_imageFactory.GetAddressOf()),
               "creating the image factory"))
        return false;
    if (!Check(m_factory->CreateImageCompositor(m_device.Get(), m_attributes.Get(), m_compositor.GetAddressOf()),
               "creating the image compositor"))
        return false;
    if (m_options.hdr10) {
        if (!(m_device->GetHdrCaps() & HDR_CAPS_SUPPORTED_AND_ENABLED))
            Say("demo: note: the display is not in HDR10 mode; the module will say so and go on in 8-bit\n");
        // The answers to these two calls do not stop playback, but Check records a refusal, so it
        // can still make the final verdict a failure.
        Check(m_chain->EnableHdr10Output(true), "asking for HDR10 output");
        // The stream's own mastering display and light levels go to the display.
        if (m_colour.IsHdr10() && m_options.hdr10MetaData.valid)
            Check(m_chain->SetHdr10Metadata(&m_options.hdr10MetaData), "handing the stream's HDR10 metadata over");
    }
    return true;
}

// Uses the colour chosen in CheckBeforeWindow, in which the command line has already been weighed
// against the stream's own tags. m_processer must exist, so this follows CreateModuleObjects.
bool PlayerSession::SetMediaType(const StreamFormat& format) {
    ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(StreamMediaType::Create(format, m_colour));
    return Check(m_processer->SetSourceMediaType(type.Get()), "setting the stream's media type");
}

// Sends the starting values to the presenter and the effect. OptionParser limits the mode to 1 to
// 6 and the rotation to 0 to 3, so the casts to unsigned cannot wrap.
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

// A client rectangle starts at 0, 0, so its right and bottom are the width and height. Its place
// on the screen has to come from ClientToScreen.
void PlayerSession::ReportWindow() {
    RECT client = {};
    GetClientRect(m_window->Handle(), &client);
    POINT origin = {0, 0};
    ClientToScreen(m_window->Handle(), &origin);
    Say("demo: window client area %ld x %ld at %ld, %ld on the screen\n", client.right, client.bottom, origin.x,
        origin.y);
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

// Runs in a fixed order: tell the dependants that the device is lost, drop our own pictures, reset
// the device, then tell the dependants that it is back. The conversion lock is held until the
// function returns, so the decoder converts again only after the last notice.
bool PlayerSession::ResetDevice(DecodeThread& decoder) {
    // No conversion may run while the device goes away and comes back; the
    // pictures already made belong to the old device.
    std::lock_guard<std::mutex> lock(decoder.ConversionLock());
    ++m_resets;
    // Show sets this again with the next picture it presents. Until then Run knows that there is
    // nothing to capture.
    m_pictureOnDevice = false;
    // The same list serves both notices. An object that keeps device resources and is not in it
    // would hear of neither the loss nor the return.
    IVideoDeviceEventCallback* dependants[] = {m_chain.Get(), m_layer.Get(), m_processer.Get(), m_imageFactory.Get(),
                                               m_compositor.Get()};
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceLost();
    m_dropped += static_cast<int64_t>(m_queue.Flush());
    m_lastPicture = Picture();
    m_composed = nullptr;
    m_overlay = nullptr;
    // When the reset fails, the dependants are not told that the device is back; false ends
    // playback.
    if (!Check(m_device->ResetDevice(), "resetting the video device")) return false;
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceReset();
    Say("demo: the video device was reset\n");
    return true;
}

// Returns true when the reset worked, so Show reports success and Play goes on with the next
// picture.
bool PlayerSession::DropAndReset(DecodeThread& decoder) {
    // The picture in hand was made on the device that went away.
    ++m_dropped;
    return ResetDevice(decoder);
}

// Puts one picture on screen: compose it with the overlay, hand it to the presenter, begin, clear,
// paint, present. False means that playback has to end; a lost device that could be reset is not
// such a case. Play passes either a new picture or m_lastPicture itself for a repaint.
bool PlayerSession::Show(const Picture& picture, DecodeThread& decoder) {
    ComPtr<ImageFrameSource> source = ComPtr<ImageFrameSource>::Attach(ImageFrameSource::Create(Compose(picture)));
    if (!Check(m_presenter->SetInputFrame(source.Get(), 0), "handing the picture to the presenter")) return false;
    ComPtr<ICanvas> canvas;
    int32_t result = m_chain->BeginPresent(canvas.GetAddressOf());
    // Tested before Check so that it is not taken for an ordinary success: there is no canvas to
    // paint on. m_shown and m_lastPicture keep their values.
    if (result == QR_NO_AREA) {
        ++m_dropped;  // a minimised window shows nothing
        return true;
    }
    if (result == ERR_DEVICE_LOST || result == ERR_DEVICE_REMOVED) return DropAndReset(decoder);
    if (!Check(result, "starting a presentation")) return false;
    ClearBars(canvas.Get());
    const auto paintStart = Clock::now();
    result = m_layer->Paint(canvas.Get());
    const auto presentStart = Clock::now();
    // An HDR10 picture on an SDR canvas is still drawn; the module says so in its log.
    if (result < 0 && result != ERR_FORMAT_MISMATCH_10BIT) return Check(result, "painting");
    result = m_chain->EndPresent(canvas.Get());
    const auto presentEnd = Clock::now();
    // A running average that gives the new time a tenth of the weight: 10 ms followed by a frame
    // of 20 ms becomes 11 ms. Zero stands for "no sample yet", so the first time is taken as it
    // is.
    auto smooth = [](double* average, Clock::duration took) {
        const double ms = std::chrono::duration<double, std::milli>(took).count();
        *average = *average == 0 ? ms : *average * 0.9 + ms * 0.1;
    };
    smooth(&m_paintMs, presentStart - paintStart);
    smooth(&m_presentMs, presentEnd - presentStart);
    if (result == ERR_DEVICE_LOST || result == ERR_DEVICE_REMOVED) return DropAndReset(decoder);
    if (!Check(result, "presenting")) return false;
    // Compares addresses, not contents: a repaint passes m_lastPicture itself and must not count
    // as another shown frame.
    if (&picture != &m_lastPicture) {
        ++m_shown;
        m_lastPicture = picture;
    }
    // Seek measures its distance from this index, and WriteReference draws this frame again.
    m_lastShownIndex = picture.index;
    m_pictureOnDevice = true;
    return true;
}

int64_t PlayerSession::Dropped() {
    // Pictures converted before a device reset and queued after it are
    // dropped by the queue.
    return m_dropped + static_cast<int64_t>(m_queue.StaleDropped());
}

// Runs until the window closes, the viewer quits, the queue is finished, or showing or resetting
// fails. The decoder must have been started. Each round handles messages first and waits only
// briefly for a picture, so the window stays responsive even when the decoder is slow.
void PlayerSession::Play(DecodeThread& decoder) {
    const StreamFormat& format = m_source->Format();
    const double frameSeconds = static_cast<double>(format.rateDenominator) / format.rateNumerator;
    const auto frameDuration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
    // A length given with --duration wins over the stream's own count. 150 frames at 1/30 s make 5
    // s, and an unknown count of 0 gives 0.
    const double duration = m_options.duration > 0 ? m_options.duration : format.frameCount * frameSeconds;
    Clock::time_point start;
    int64_t firstIndex = -1;
    // Times are measured from the picture that started the clock, not from frame 0. At 30 frames/s
    // with firstIndex 100, picture 103 is due 100 ms after `start`.
    auto due = [&](int64_t index) { return start + frameDuration * (index - firstIndex); };
    bool resetDone = false;
    bool clockStarted = false;
    int resetsSeen = 0;
    uint64_t generation = m_queue.Generation();
    // A seek while paused shows the first picture of the new place.
    bool showOne = false;
    bool firstShownSaid = false;

    // Handles window messages, keys and expiring notices, and returns false when playback has to
    // stop. It is also called while a picture waits for its time, so a pause or seek can take
    // effect in the middle of that wait.
    auto pump = [&] {
        if (!m_window->PumpMessages()) m_windowClosed = true;
        PlayerKey key;
        while (!m_windowClosed && m_window->NextKey(&key)) HandleKey(key, decoder);
        // The repaint takes the expired notice off the screen; while paused no new picture would
        // do it.
        if (!m_notice.empty() && Clock::now() >= m_noticeUntil) {
            m_notice.clear();
            m_repaint = true;
        }
        // New figures need a repaint of their own only while paused. During playback the next
        // picture brings them along.
        if (m_showStatistics && Clock::now() >= m_statisticsDue) m_repaint = m_paused || m_repaint;
        return !m_windowClosed && !m_quit;
    };

    for (;;) {
        if (!pump()) break;
        // Set by a pause key or a seek. A firstIndex of -1 means that the clock has no origin, and
        // the next timed picture supplies one.
        if (m_restartClock) {
            m_restartClock = false;
            firstIndex = -1;
            clockStarted = false;
        }
        // After a seek or a reset the first picture of the new generation is
        // shown even while paused.
        if (m_paused && m_queue.Generation() != generation) showOne = true;
        if (m_paused && !showOne) {
            // The same picture again, for a setting, the overlay or a new window size.
            if (m_repaint && m_lastPicture.image) {
                m_repaint = false;
                if (!Show(m_lastPicture, decoder)) break;
            }
            // Keeps the paused loop from spinning while keys are still looked at about a hundred
            // times a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        Picture picture;
        // The wait is kept short so that an empty queue sends the loop back to pump instead of
        // freezing the window.
        const FrameQueue::PopResult popped = m_queue.Pop(&picture, std::chrono::milliseconds(20));
        if (popped == FrameQueue::PopResult::Finished) break;
        if (popped == FrameQueue::PopResult::Empty) continue;
        // Converted before a seek flushed the queue: of the old position.
        if (picture.generation != m_queue.Generation()) continue;
        if (picture.generation != generation) {
            // The first picture after a seek (or a reset): a new start for the clock.
            generation = picture.generation;
            firstIndex = -1;
            clockStarted = false;
        }
        // The one picture shown during a pause skips the timing, as it has no place on a running
        // clock.
        if (!m_options.untimed && !showOne) {
            // A provisional origin that makes this picture due at once. It is replaced further
            // down, when the picture has actually been presented.
            if (firstIndex < 0) {
                firstIndex = picture.index;
                start = Clock::now();
            }
            // Late: when the next picture is already due, this one is not shown.
            int64_t next = 0;
            // With picture 10 in hand and 11 queued and already due, 10 is dropped and 11 taken,
            // and so on until the next one lies in the future. Without a queued successor the
            // picture is shown however late it is, so a slow decoder still gives an image. The
            // index test stops a lower index from replacing a higher one.
            while (m_queue.PeekIndex(&next) && next > picture.index && due(next) <= Clock::now()) {
                Picture newer;
                if (m_queue.Pop(&newer, std::chrono::milliseconds(0)) != FrameQueue::PopResult::Picture) break;
                ++m_dropped;
                picture = std::move(newer);
            }
            // Sleeps in steps of at most 10 ms, so that pump can run in between and a pause or
            // seek ends the wait early.
            while (Clock::now() < due(picture.index) && !m_paused && !m_restartClock) {
                std::this_thread::sleep_until(
                    std::min(due(picture.index), Clock::now() + std::chrono::milliseconds(10)));
                if (!pump()) break;
            }
            if (m_windowClosed || m_quit) break;
            // Paused or moved while it waited: the picture is shown all the same
            // (it is the one on screen when paused).
        }
        showOne = false;
        m_repaint = false;
        if (!Show(picture, decoder)) break;
        // The stream's clock starts once its first picture is on screen: the
        // first presentation (the swap chain's first frame, the programs'
        // first use) takes longer than a frame, and the next pictures would
        // be late for it.
        if (m_shown == 1 && !firstShownSaid) {
            firstShownSaid = true;
            Say("demo: first picture on screen %.2f s after start\n",
                std::chrono::duration<double>(Clock::now() - m_startTime).count());
        }
        if (!m_options.untimed && !clockStarted && m_shown > 0) {
            clockStarted = true;
            firstIndex = picture.index;
            start = Clock::now();
        }
        // --reset-at counts frames from 1 and indices start at 0: a value of 30 acts after index
        // 29. The comparison is >= because exactly that frame may have been dropped, and resetDone
        // keeps the reset to a single time.
        if (!resetDone && m_options.resetAt > 0 && picture.index + 1 >= m_options.resetAt) {
            resetDone = true;
            if (!ResetDevice(decoder)) break;
        }
        // A reset takes longer than a frame: the clock starts again with the
        // next picture rather than dropping everything made meanwhile.
        if (m_resets != resetsSeen) {
            resetsSeen = m_resets;
            firstIndex = -1;
            clockStarted = false;
        }
        // The position is the end of the shown frame, hence the + 1: after index 29 at 30 frames/s
        // it is 1 second.
        m_progress.Update(m_shown, Dropped(), (picture.index + 1) * frameSeconds, duration);
    }
    m_progress.Finish();
}

// Prints the text and keeps it on the picture for 1.5 seconds. The repaint request makes it appear
// while paused; pump removes it when its time is up.
void PlayerSession::Notify(const std::string& text) {
    Say("demo: %s\n", text.c_str());
    m_notice = text;
    m_noticeUntil = Clock::now() + std::chrono::milliseconds(1500);
    m_repaint = true;
}

// The first letter of `what` selects the setter, so a further setting needs a name with a
// different first letter. `value` points into m_options and keeps the new setting, limited to -100
// to 100: 95 plus 10 gives 100.
void PlayerSession::Adjust(const char* what, int* value, int step) {
    *value = std::max(-100, std::min(100, *value + step));
    if (what[0] == 'c') m_adjust->SetContrast(*value);
    if (what[0] == 'b') m_adjust->SetBrightness(*value);
    if (what[0] == 's') m_adjust->SetSaturation(*value);
    Notify(std::string(what) + " " + std::to_string(*value));
}

// Moves relative to the picture last shown, not to the decoder's position, which runs ahead by the
// queued pictures. An input that cannot seek gets its notice once, and later key presses are
// ignored quietly.
void PlayerSession::Seek(double seconds, DecodeThread& decoder) {
    if (!m_source->CanSeek()) {
        if (!m_seekRefusalSaid) Notify("this input cannot seek (it comes through a pipe)");
        m_seekRefusalSaid = true;
        return;
    }
    const StreamFormat& format = m_source->Format();
    const double rate = static_cast<double>(format.rateNumerator) / format.rateDenominator;
    // The cast cuts towards zero, so half a frame is added in the direction of the move to round
    // to the nearest. At 30000/1001 frames/s, 5 s is 149.85 frames: 150.35 is cut to 150, and
    // backwards -150.35 to -150.
    int64_t target = std::max<int64_t>(0, m_lastShownIndex + static_cast<int64_t>(seconds * rate + (seconds < 0 ? -0.5 : 0.5)));
    // The last index to seek to comes from the stream's frame count, else the pattern's length,
    // else --duration: 10 s at 30 frames/s gives 299. When none is known, -1 leaves the target
    // without an upper limit.
    const int64_t last = format.frameCount > 0       ? format.frameCount - 1
                         : m_options.input.empty()   ? PlayerOptions::kPatternFrames - 1
                         : m_options.duration > 0    ? static_cast<int64_t>(m_options.duration * rate) - 1
                                                     : -1;
    if (last >= 0) target = std::min(target, last);
    decoder.SeekTo(target);
    // A decoder waiting for room in the queue goes on at once.
    m_dropped += static_cast<int64_t>(m_queue.Flush());
    m_restartClock = true;
    const double position = target / rate;
    // Minutes and seconds with one decimal: 75.5 s reads "seek to 01:15.5".
    char text[64];
    snprintf(text, sizeof text, "seek to %02d:%04.1f", static_cast<int>(position / 60),
             position - 60 * static_cast<int>(position / 60));
    Notify(text);
}

// Called from pump, possibly while Play holds a picture that is waiting for its time. Pausing,
// quitting and seeking therefore leave flags for Play to read instead of touching its local clock.
void PlayerSession::HandleKey(PlayerKey key, DecodeThread& decoder) {
    switch (key) {
        case PlayerKey::Pause:
            // The clock is started afresh at both ends of a pause. Otherwise the time spent paused
            // would make the next pictures look late and they would be dropped.
            m_paused = !m_paused;
            m_restartClock = true;
            Notify(m_paused ? "paused" : "playing");
            break;
        case PlayerKey::Quit: m_quit = true; break;
        case PlayerKey::FullScreen:
            m_window->ToggleFullScreen();
            Notify(m_window->IsFullScreen() ? "full screen" : "window");
            break;
        case PlayerKey::Screenshot: {
            if (!m_lastPicture.image) break;
            const std::string folder = m_options.shotFolder.empty() ? "." : m_options.shotFolder;
            // Even a ten-digit counter needs just 25 characters with the terminator.
            char name[32];
            snprintf(name, sizeof name, "orva-shot-%03d.png", ++m_shots);
            const std::string path = folder + "\\" + name;
            if (Capture(path)) {
                Notify("screenshot saved as " + path);
            } else {
                Notify("the screenshot was not saved: " + m_failure);
                m_failure.clear();
            }
            break;
        }
        case PlayerKey::Statistics:
            m_showStatistics = !m_showStatistics;
            m_repaint = true;
            break;
        case PlayerKey::SeekBack: Seek(-5, decoder); break;
        case PlayerKey::SeekForward: Seek(5, decoder); break;
        case PlayerKey::ContrastDown: Adjust("contrast", &m_options.contrast, -10); break;
        case PlayerKey::ContrastUp: Adjust("contrast", &m_options.contrast, 10); break;
        case PlayerKey::BrightnessDown: Adjust("brightness", &m_options.brightness, -10); break;
        case PlayerKey::BrightnessUp: Adjust("brightness", &m_options.brightness, 10); break;
        case PlayerKey::SaturationDown: Adjust("saturation", &m_options.saturation, -10); break;
        case PlayerKey::SaturationUp: Adjust("saturation", &m_options.saturation, 10); break;
    }
}

// Returns the cached figures, if they are switched on, followed by the notice, if there is one.
// The notice is not cached, so it appears and goes at once, while the figures wait for their half
// second. pump reads m_statisticsDue as well, to repaint a paused picture.
std::vector<std::wstring> PlayerSession::OverlayLines() {
    // The figures change every frame: they are taken again twice a second.
    if (m_showStatistics && (m_statisticsLines.empty() || Clock::now() >= m_statisticsDue)) {
        const StreamFormat& format = m_source->Format();
        wchar_t text[160];
        m_statisticsLines.clear();
        swprintf(text, 160, L"%d x %d, %.3f frames/s", format.width, format.height,
                 static_cast<double>(format.rateNumerator) / format.rateDenominator);
        m_statisticsLines.push_back(text);
        m_statisticsLines.push_back(WideText::FromUtf8(m_colour.Line()));
        swprintf(text, 160, L"shown %lld, dropped %lld", static_cast<long long>(m_shown),
                 static_cast<long long>(Dropped()));
        m_statisticsLines.push_back(text);
        swprintf(text, 160, L"paint %.1f ms, present %.1f ms per frame", m_paintMs, m_presentMs);
        m_statisticsLines.push_back(text);
        m_statisticsDue = Clock::now() + std::chrono::milliseconds(500);
    }
    std::vector<std::wstring> lines;
    if (m_showStatistics) lines = m_statisticsLines;
    if (!m_notice.empty()) lines.push_back(WideText::FromUtf8(m_notice));
    return lines;
}

// Returns true when m_overlay matches the present lines. The text is drawn and uploaded again only
// when the lines or the text height change, not for each frame. Before the first picture is shown,
// the requested window size stands in for the picture's size.
bool PlayerSession::UpdateOverlay() {
    const SIZE size = m_lastPicture.image ? m_lastPicture.image->GetSize() : SIZE{m_options.width, m_options.height};
    // The text grows with the picture: a height of 720 gives 24, while 240 would give 8 and is
    // raised to 12.
    const int textHeight = std::max(12, static_cast<int>(size.cy / 30));
    std::vector<std::wstring> lines = OverlayLines();
    // m_overlay is tested as well, so a failed upload or a device reset, both of which leave it
    // null, leads to a new drawing.
    if (m_overlay && lines == m_overlayLines && textHeight == m_overlayTextHeight) return true;
    m_overlayLines = lines;
    m_overlayTextHeight = textHeight;
    m_overlay = nullptr;
    if (lines.empty()) return false;
    int width = 0, height = 0;
    // Pixels are 32 bits and the rows are packed, which makes the pitch four bytes times the
    // width.
    const std::vector<uint32_t> pixels = TextOverlay::Render(lines, textHeight, &width, &height);
    return m_imageFactory->CreateImageWithBits(pixels.data(), width, height, width * 4, true,
                                               m_overlay.GetAddressOf()) >= 0;
}

// Returns either the picture's own image or m_composed, as a plain pointer without a new reference
// for the caller. A failure on the way falls back to the bare picture, so trouble with the overlay
// does not interrupt playback.
IImageFrame* PlayerSession::Compose(const Picture& picture) {
    if ((!m_showStatistics && m_notice.empty()) || !UpdateOverlay() || !m_overlay) return picture.image.Get();
    // A copy of the picture (the picture itself may be shown again, without
    // the box), kept for as long as the pictures keep their size and format.
    ComPtr<ID3D11Texture2D> texture;
    if (picture.image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())) < 0)
        return picture.image.Get();
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    const SIZE size = picture.image->GetSize();
    ComPtr<ID3D11Texture2D> composedTexture;
    D3D11_TEXTURE2D_DESC composedDesc = {};
    if (m_composed &&
        m_composed->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(composedTexture.GetAddressOf())) >= 0)
        composedTexture->GetDesc(&composedDesc);
    const SIZE composedSize = m_composed ? m_composed->GetSize() : SIZE{0, 0};
    // The old target is reused while size and format agree. A missing one leaves composedTexture
    // null and so leads to a new one.
    if (!composedTexture || composedDesc.Format != desc.Format || composedSize.cx != size.cx ||
        composedSize.cy != size.cy) {
        m_composed = nullptr;
        composedTexture = nullptr;
        // The last argument tells whether the picture is in the ten-bit format, so that the copy
        // gets the same depth.
        if (m_imageFactory->CreateImage(size.cx, size.cy, m_composed.GetAddressOf(),
                                        desc.Format == DXGI_FORMAT_R10G10B10A2_UNORM) < 0 ||
            m_composed->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(composedTexture.GetAddressOf())) <
                0)
            return picture.image.Get();
        // The request distinguishes only ten-bit from the rest, so the format actually made is
        // read back. Direct3D cannot copy between unrelated formats, and in that case the bare
        // picture is used.
        composedTexture->GetDesc(&composedDesc);
        if (composedDesc.Format != desc.Format) {
            m_composed = nullptr;
            return picture.image.Get();
        }
    }
    ComPtr<ID3D11Device> device;
    texture->GetDevice(device.GetAddressOf());
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.GetAddressOf());
    // The immediate context is not thread-safe on its own, and the decode thread may be converting
    // on the same device. Enter and Leave bracket the copy where the device offers this interface.
    ComPtr<ID3D10Multithread> lock;
    context->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(lock.GetAddressOf()));
    // Limits the copy to the picture's own size, whatever the size of the texture behind it. A box
    // over a 2D texture still needs a depth of one, hence back = 1.
    const D3D11_BOX box = {0, 0, 0, static_cast<UINT>(size.cx), static_cast<UINT>(size.cy), 1};
    if (lock) lock->Enter();
    context->CopySubresourceRegion(composedTexture.Get(), 0, 0, 0, 0, texture.Get(), 0, &box);
    if (lock) lock->Leave();
    const SIZE overlaySize = m_overlay->GetSize();
    // A fortieth of the height, but at least 4: 480 gives 12. On a picture 640 wide an overlay of
    // 700 is then cut to 628, so its right edge falls on 640.
    const int margin = std::max(4, static_cast<int>(size.cy / 40));
    const RECT place = {margin, margin, margin + std::min<LONG>(overlaySize.cx, size.cx - margin),
                        margin + std::min<LONG>(overlaySize.cy, size.cy - margin)};
    // Has the same size as `place`, so the text is cut at the picture's edge and not shrunk.
    const RECT part = {0, 0, place.right - place.left, place.bottom - place.top};
    if (m_compositor->AlphaBlend(m_overlay.Get(), &part, m_composed.Get(), &place) < 0) return picture.image.Get();
    return m_composed.Get();
}

// Paints the presenter's current picture once more and reads it back. It needs a picture that was
// set after the last device reset. The screenshot key and the end of Run both come through here.
bool PlayerSession::Capture(const std::string& path) {
    ComPtr<ICanvas> canvas;
    if (!Check(m_chain->BeginPresent(canvas.GetAddressOf()), "starting the capture's presentation")) return false;
    if (!canvas) return Fail("the window has no area to capture");
    ClearBars(canvas.Get());
    const int32_t painted = m_layer->Paint(canvas.Get());
    ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
    // Read between painting and presenting, because a flip-model back buffer cannot be relied on
    // after it is presented. The results are checked only after EndPresent, so that a failed paint
    // or read does not leave the presentation open.
    const int32_t captured = m_chain->GetCurrentImage(canvas.Get(), image.GetAddressOf());
    const int32_t presented = m_chain->EndPresent(canvas.Get());
    if (painted < 0 && painted != ERR_FORMAT_MISMATCH_10BIT) return Check(painted, "painting the capture");
    if (!Check(captured, "capturing the picture (GetCurrentImage)")) return false;
    // A failed presentation is recorded, but the picture is already in memory and is still
    // written.
    Check(presented, "presenting the capture");
    std::string error;
    const bool png = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".png") == 0 ||
                                          path.compare(path.size() - 4, 4, ".PNG") == 0);
    const bool written = png ? PngFile::WriteFromBmp(path, image->GetData(), image->GetSize(), &error)
                             : BmpFile::WriteBytes(path, image->GetData(), image->GetSize(), &error);
    if (!written) return Fail("the capture was not saved: " + error);
    Say("demo: captured %u bytes to %s\n", image->GetSize(), path.c_str());
    return true;
}

// Works without the window or the device. A pattern frame depends on its index alone, so drawing
// m_lastShownIndex again gives the same planes that were shown.
bool PlayerSession::WriteReference() {
    // The pattern's last shown frame, converted on the CPU as the GPU draws
    // it at the picture's own size.
    const StreamFormat& format = m_source->Format();
    YuvTestPattern pattern(format.width, format.height);
    const int chromaWidth = pattern.ChromaWidth(), chromaHeight = pattern.ChromaHeight();
    // One operand is widened before multiplying, so the size is not computed in int. The planes
    // are packed: each pitch below equals its plane's width.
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

// Finds unwritable outputs and unreadable input before a window appears. It also settles m_colour,
// on which CreateModuleObjects and SetMediaType depend.
bool PlayerSession::CheckBeforeWindow() {
    auto writable = [&](const std::string& path, const char* what) {
        const std::wstring wide = WideText::FromUtf8(path);
        const bool existed = GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
        // Append mode creates a missing file but does not empty an existing one, so the test does
        // no harm to an earlier capture. A file that exists only because of the test is removed
        // again below.
        FILE* file = WideText::Open(path, L"ab");
        if (!file) {
            // Saved at once, since building the message could change errno.
            const int code = errno;
            return Fail(std::string("cannot write ") + what + " " + path + ": " +
                        (code == ENOENT ? "its folder does not exist" : strerror(code)));
        }
        fclose(file);
        if (!existed) _wremove(wide.c_str());
        return true;
    };
    if (!m_options.capturePath.empty() && !writable(m_options.capturePath, "the capture")) return false;
    if (!m_options.referencePath.empty() && !writable(m_options.referencePath, "the reference")) return false;
    // A folder cannot be opened for writing itself, so a file inside it is tried and then removed.
    if (!m_options.shotFolder.empty() &&
        !writable(m_options.shotFolder + "\\orva-shot-check.tmp", "screenshots into the folder of"))
        return false;
    if (!m_source->Open()) return Fail(m_source->Error());
    const StreamFormat& format = m_source->Format();
    // The stream's tags and size are valid only after Open. The last argument is false for 4:4:4,
    // which has no subsampled chroma and therefore no siting to choose.
    m_colour = StreamColour::Choose(m_options.colour, format.colourTags, format.width, format.height,
                                    format.avFormat != AV_FRAME_FORMAT_YUV444P);
    if (m_colour.IsHdr10() && m_options.hdr10MetaData.valid) m_source->SetHdr10MetaData(m_options.hdr10MetaData);
    return true;
}

// Carries the session through in order and returns 0 for success or 1 for a recorded failure.
// After an early failure the playing part is skipped, but the release, the summary and the verdict
// still run.
int PlayerSession::Run() {
    const auto startTime = m_startTime;
    bool ok = CheckBeforeWindow();
    if (ok) {
        Say("demo: playing %s\n", m_source->Format().description.c_str());
        Say("demo: %s\n", m_colour.Line().c_str());
        std::string name = !m_options.name.empty() ? m_options.name
                           : m_options.input.empty() ? std::string("test pattern")
                           : m_options.input == "-"  ? std::string("standard input")
                                                     : m_options.input;
        // Shortens a path to its last part for the title: "clips/a.y4m" becomes "a.y4m". A name
        // that ends in a separator is kept whole, as nothing would be left of it.
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
        // Windows delivers a window's messages to the thread that made it, so Play, which pumps
        // them, has to run on this same thread.
        m_window = std::make_unique<PlayerWindow>(m_options.width, m_options.height,
                                                  WideText::FromUtf8(name) + L" - Orva video player");
        ReportWindow();
    }
    ok = ok && CreateModuleObjects() && SetMediaType(m_source->Format());
    if (ok) {
        ApplySettings();
        // Zero stands for no limit and applies to streams; the pattern has no end of its own and
        // gets kPatternFrames.
        const int64_t frames =
            m_options.frames > 0 ? m_options.frames : (m_options.input.empty() ? PlayerOptions::kPatternFrames : 0);
        DecodeThread decoder(*m_source, m_processer.Get(), m_queue, frames);
        decoder.Start();
        Play(decoder);
        // Play can leave with the queue full. The queue is stopped before Join so that a decoder
        // waiting for room can finish instead of blocking this thread.
        m_queue.Stop();
        decoder.Join();
        // Read after Join, when the decode thread no longer writes it. If Play has already
        // recorded a failure, that one stays.
        if (!decoder.Failure().empty()) Fail(decoder.Failure());
        ok = m_failure.empty();
        if (m_windowClosed) Say("demo: the window was closed\n");
        if (m_quit) Say("demo: stopped by the viewer\n");
        // Showing nothing is a failure only if the viewer did not end the run. The frames read
        // tell an empty stream from one whose pictures were all lost on the way.
        if (m_shown == 0 && ok && !m_windowClosed && !m_quit)
            Fail(decoder.FramesRead() == 0 ? "the stream holds no frame" : "no frame could be shown");
        // The last shown picture is captured even after a failure further on.
        if (m_shown > 0 && !m_windowClosed) {
            // The presenter lets go of its picture when the device is lost.
            if (!m_options.capturePath.empty() && !m_pictureOnDevice)
                Fail("no picture was shown after the last device reset: there is none to capture");
            else if (!m_options.capturePath.empty())
                Capture(m_options.capturePath);
            // Needs only the index of the last shown frame, so a device reset does not stand in
            // its way as it does for the capture.
            if (!m_options.referencePath.empty()) WriteReference();
        }
    }
    // Everything is let go before the verdict, so that it covers the release.
    ReleaseModuleObjects();
    // Counted from m_startTime, so the frame rate printed below includes setup, pauses and the
    // release, and is lower than the rate during playback alone.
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
