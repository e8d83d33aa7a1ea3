/*
 * Drives the module through a complete playback run. Run calls Create once, then ShowFrame for
 * each frame, forces one device recovery halfway and ends with Capture. Each frame goes from the
 * test pattern into an image, through the presenter with its colour effect, onto a canvas borrowed
 * from the chain between BeginPresent and EndPresent. Calls passed to Check add to m_failures when
 * they fail, and that count decides the exit code together with the steps' own results.
 */
#include "demo/DemoSession.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "ILoggerProvider.h"
#include "OrvaCommon.h"
#include "demo/TestPattern.h"
#include "host/objects/HostServices.h"
#include "host/objects/ImageFrameSource.h"
#include "host/objects/LoggerProvider.h"
#include "host/objects/PresentationContext.h"

namespace OrvaDemo {

using namespace OrvaMediaAPI;
using OrvaPlayer::Host::CountingInvalidateSink;
using OrvaPlayer::Host::HostServices;
using OrvaPlayer::Host::ImageFrameSource;
using OrvaPlayer::Host::LoggerProvider;
using OrvaPlayer::Host::PresentationContext;

DemoSession::DemoSession(const DemoOptions& options)
    : m_options(options),
      m_window(options.width, options.height, L"Orva video demo"),
      m_logger(OrvaPlayer::Host::RecordingLogger::Create(3)) {
    m_logger->SetEcho(true);
    OrvaPlayer::Common::CreateAttributes(m_attributes.GetAddressOf());
    // Attach takes over the reference that new gives. The attributes carry this provider into the
    // factory calls in Create.
    ComPtr<LoggerProvider> provider = ComPtr<LoggerProvider>::Attach(new LoggerProvider(m_logger, L"[demo] "));
    m_attributes->SetUnknown(OrvaPlayer::Common::ATTR_LOGGER_PROVIDER, provider.Get());
}

// The ComPtr members are cleared by hand because their own destructors run only after this body,
// which would be after the logger's reference is dropped. m_window also goes after the body, so it
// outlasts the device made on its handle.
DemoSession::~DemoSession() {
    // Module objects first; they may still hold the logger.
    m_adjust = nullptr;
    m_layer = nullptr;
    m_presenter = nullptr;
    m_sink = nullptr;
    m_images = nullptr;
    m_chain = nullptr;
    m_device = nullptr;
    m_attributes = nullptr;
    OrvaPlayer::Common::ReleaseLoggerRef(m_logger);
}

// Any negative result is a failure; zero and positive codes pass. The failure is counted even
// where the caller carries on, so one failed Paint lets the frames continue but still makes Run
// return 1.
bool DemoSession::Check(int32_t result, const char* what) {
    if (result >= 0) return true;
    fprintf(stderr, "demo: %s failed: %d\n", what, result);
    ++m_failures;
    return false;
}

// The order follows the dependencies: the chain, the image factory and the presentation context
// all need the device, and the presenter needs the context. A false return leaves the later
// members null.
bool DemoSession::Create() {
    m_factory = Orva_GetVideoDeviceFactory();
    if (!Check(m_factory->CreateVideoDevice(m_window.Handle64(), m_attributes.Get(), m_device.GetAddressOf()),
               "CreateVideoDevice"))
        return false;

    BSTR description = nullptr;
    // The description is only printed, so failing to get it does not end the run. The caller owns
    // the BSTR and frees it.
    if (m_device->GetAdapterDescription(&description) >= 0 && description) {
        printf("demo: adapter \"%ls\", decoding caps 0x%X, HDR caps 0x%X\n", description, m_device->GetDecodingCaps(),
               m_device->GetHdrCaps());
        SysFreeString(description);
    }

    if (!Check(m_factory->CreateCanvasChain(m_device.Get(), m_attributes.Get(), m_chain.GetAddressOf()),
               "CreateCanvasChain"))
        return false;
    if (!Check(m_factory->CreateImageFactory(m_device.Get(), m_attributes.Get(), m_images.GetAddressOf()),
               "CreateImageFactory"))
        return false;

    // Kept as a member because Run prints its count at the end.
    m_sink = ComPtr<CountingInvalidateSink>::Attach(CountingInvalidateSink::Create());
    ComPtr<HostServices> services = ComPtr<HostServices>::Attach(HostServices::Create());
    ComPtr<PresentationContext> context =
        ComPtr<PresentationContext>::Attach(PresentationContext::Create(m_sink.Get(), services.Get(), m_device.Get()));
    if (!Check(m_factory->CreatePresenter(context.Get(), m_attributes.Get(), m_presenter.GetAddressOf()),
               "CreatePresenter"))
        return false;
    // Settings go through m_presenter and drawing through m_layer, two interfaces obtained from
    // the same presenter.
    if (!Check(m_presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(m_layer.GetAddressOf())),
               "QueryInterface IPresentLayer"))
        return false;

    if (!Check(m_factory->CreateEffectAdjustColor(m_attributes.Get(), m_adjust.GetAddressOf()),
               "CreateEffectAdjustColor"))
        return false;
    // Needed only to add the effect to the presenter; m_adjust stays for ChangeSettings to alter
    // the colours later.
    ComPtr<IImageEffect> effect;
    if (!Check(m_adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())),
               "QueryInterface IImageEffect"))
        return false;
    if (!Check(m_presenter->AddImageEffect(-1, effect.Get()), "AddImageEffect")) return false;

    // A refusal is counted as a failed call, but the session goes on without HDR output.
    if (m_options.hdr10) Check(m_chain->EnableHdr10Output(true), "EnableHdr10Output");
    return true;
}

void DemoSession::ChangeSettings(int frameNumber) {
    // Walk through what a viewer can change while the video plays.
    switch ((frameNumber / 40) % 6) {
        case 0:
            m_presenter->SetDisplayMode(DISPLAY_MODE_FIT);
            m_presenter->SetRotation(0);
            m_adjust->SetSaturation(0);
            break;
        case 1: m_adjust->SetSaturation(-100); break;
        case 2:
            // Every step first undoes what the one before it changed, so a new step must also be
            // undone in its successor. The stretch mode of the last step is undone by case 0.
            m_adjust->SetSaturation(0);
            m_adjust->SetBrightness(30);
            m_adjust->SetContrast(20);
            break;
        case 3:
            m_adjust->SetBrightness(0);
            m_adjust->SetContrast(0);
            m_presenter->SetRotation(1);
            break;
        case 4:
            m_presenter->SetRotation(0);
            m_presenter->SetMirror(1);
            m_adjust->SetTint(50);
            break;
        default:
            m_presenter->SetMirror(0);
            m_adjust->SetTint(0);
            m_presenter->SetDisplayMode(DISPLAY_MODE_STRETCH);
            break;
    }
}

// Everything that depends on the device is told of the loss before ResetDevice and of the reset
// only after it has succeeded. Anything new that must follow the device belongs in this list.
bool DemoSession::RecoverFromDeviceLoss() {
    // Counts attempts, including one whose reset then fails.
    ++m_recoveries;
    IVideoDeviceEventCallback* dependants[] = {m_chain.Get(), m_images.Get(), m_layer.Get()};
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceLost();
    if (!Check(m_device->ResetDevice(), "ResetDevice")) return false;
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceReset();
    return true;
}

void DemoSession::ClearBars(ICanvas* canvas) {
    // The presenter draws only the picture's rectangle; a flip-model back
    // buffer holds whatever an earlier frame left, so the bars are the host's.
    const SIZE size = canvas->GetSize();
    const RECT whole = {0, 0, size.cx, size.cy};
    // Covers the whole canvas, so it has to run before Paint or it would wipe the picture.
    canvas->Clear(&whole, 0x00000000);
}

bool DemoSession::ShowFrame(int frameNumber) {
    // Built on the first call and reused for all later frames.
    static TestPattern pattern(960, 540);
    const auto& pixels = pattern.Render(frameNumber);
    ComPtr<IImageFrame> frame;
    if (!Check(m_images->CreateImageWithBits(pixels.data(), pattern.Width(), pattern.Height(), pattern.Pitch(), true,
                                             frame.GetAddressOf()),
               "CreateImageWithBits"))
        return false;
    ComPtr<ImageFrameSource> source = ComPtr<ImageFrameSource>::Attach(ImageFrameSource::Create(frame.Get()));
    if (!Check(m_presenter->SetInputFrame(source.Get(), 0), "SetInputFrame")) return false;
    // Applied before Paint, so a change shows in this very frame.
    ChangeSettings(frameNumber);

    ComPtr<ICanvas> canvas;
    int32_t result = m_chain->BeginPresent(canvas.GetAddressOf());
    // No area to draw on is not an error: the frame counts as skipped and the run continues.
    if (result == QR_NO_AREA) {
        ++m_skipped;
        return true;
    }
    // Only a lost device is worth a recovery here; any other failure ends the run.
    if (!Check(result, "BeginPresent")) return result == ERR_DEVICE_LOST && RecoverFromDeviceLoss();
    ClearBars(canvas.Get());
    // The result is not acted on, so that EndPresent still closes the frame that BeginPresent
    // opened.
    Check(m_layer->Paint(canvas.Get()), "Paint");
    result = m_chain->EndPresent(canvas.Get());
    // Tested before Check, so a loss reported here is not counted as a failed call. The frame is
    // not counted as presented either, and the run goes on if the recovery works.
    if (result == ERR_DEVICE_LOST || result == ERR_DEVICE_REMOVED) return RecoverFromDeviceLoss();
    if (!Check(result, "EndPresent")) return false;
    ++m_presented;
    m_window.PumpMessages();
    return true;
}

// Draws the presenter's current input once more and reads the picture back between Paint and
// EndPresent, while the canvas is still in use.
bool DemoSession::Capture() {
    ComPtr<ICanvas> canvas;
    // Check passes any code that is not negative, so the canvas itself is tested as well.
    if (!Check(m_chain->BeginPresent(canvas.GetAddressOf()), "BeginPresent (capture)") || !canvas) return false;
    ClearBars(canvas.Get());
    Check(m_layer->Paint(canvas.Get()), "Paint (capture)");
    ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
    bool captured = Check(m_chain->GetCurrentImage(canvas.Get(), image.GetAddressOf()), "GetCurrentImage");
    Check(m_chain->EndPresent(canvas.Get()), "EndPresent (capture)");
    // Looked at only now, so that the frame is closed even when reading the image failed.
    if (!captured) return false;
    std::ofstream out(m_options.capturePath.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image->GetData()), image->GetSize());
    printf("demo: captured %u bytes to %ls\n", image->GetSize(), m_options.capturePath.c_str());
    // A failed open is not tested separately; it leaves the stream in a failed state, which
    // becomes false here.
    return static_cast<bool>(out);
}

int DemoSession::Run() {
    const auto start = std::chrono::steady_clock::now();
    bool ok = Create();
    for (int frameNumber = 0; ok && frameNumber < m_options.frames; ++frameNumber) {
        ok = ShowFrame(frameNumber);
        // Halfway through, recover from a device loss as a player must.
        if (ok && frameNumber == m_options.frames / 2) ok = RecoverFromDeviceLoss();
    }
    if (ok) ok = Capture();
    // The time includes Create and Capture, so the printed rate is for the whole run.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    size_t errors = 0;
    for (const auto& message : m_logger->Messages()) errors += message.level == 1;
    // The sink is null when Create failed before making it.
    printf("demo: %d frames presented, %d skipped, %d device recoveries, %d repaint requests, %.1f frames/s\n",
           m_presented, m_skipped, m_recoveries, m_sink ? static_cast<int>(m_sink->Count()) : 0,
           seconds > 0 ? m_presented / seconds : 0.0);
    printf("demo: %zu log messages, %zu errors, %d failed calls\n", m_logger->WriteCount(), errors, m_failures);
    printf("demo: %s\n", ok && m_failures == 0 ? "OK" : "FAILED");
    return ok && m_failures == 0 ? 0 : 1;
}

}  // namespace OrvaDemo
