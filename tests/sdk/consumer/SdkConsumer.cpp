// A host built against the installed SDK alone. It drives the module through
// the export with the guide's example objects and checks what the guide says
// of them: logging, paint and present, capture, the lost state and the
// recovery, the HDR10 request. Prints "sdk consumer: OK" when all hold.
#include <cstdio>
#include <cstring>
#include <vector>

#include <wrl/client.h>

#include "Capture.h"
#include "ColourFlags.h"
#include "DeviceLoss.h"
#include "FFmpegFrame.h"
#include "Hdr10.h"
#include "HostObjects.h"
#include "Logging.h"

#include "../InterfaceIdentifiers.h"

using namespace OrvaMediaAPI;

namespace {

// Decides the last line printed and the exit code of main.
int g_failures = 0;

// Reports and goes on. A step that needs the checked value, such as a pointer, has to test it
// again itself.
void Check(bool ok, const char* what) {
    if (!ok) {
        ++g_failures;
        std::printf("FAIL: %s\n", what);
    }
}

// Plain pointers that each own one reference, released by hand at the end of main. layer and
// presenter are two references to the same object.
struct Objects {
    IVideoDevice* device = nullptr;
    ICanvasChain* chain = nullptr;
    IVideoFrameProcesser* processer = nullptr;
    IImagePresenter* presenter = nullptr;
    IPresentLayer* layer = nullptr;
};

constexpr int32_t kWidth = 64, kHeight = 48;

// Converts one mid-grey frame and hands it to the presenter.
int32_t ShowFrame(Objects& o, uint64_t stamp) {
    auto* decoded = new Host::Yuv420Frame(kWidth, kHeight, stamp);
    // Only luma is written; the grey that PaintCaptureAndPresent looks for also needs the neutral
    // chroma a new Yuv420Frame comes with.
    std::memset(decoded->Luma(), 126, static_cast<size_t>(kWidth) * kHeight);
    IImageFrame* image = nullptr;
    const int32_t qr = o.processer->ConvertToImageFrame(decoded, &image);
    // The host drops its own reference as soon as the call is over, here and for source and image
    // below. Whoever needs an object for longer must hold a reference of its own.
    decoded->Release();
    // Passed on unchanged, because main also uses this function to see ERR_DEVICE_LOST.
    if (qr != 0) return qr;
    auto* source = new Host::FrameSource(image);
    o.presenter->SetInputFrame(source, INVALIDATE_REPAINT);
    source->Release();
    image->Release();
    return 0;
}

// The same grey as the player's own FFmpeg frame: 10-bit 4:2:0 as
// libavutil 57 lays it out (YUV420P10LE is 62 there, 64 in the record),
// filled by hand (nothing of libavutil is linked). FFmpeg's AVFrame is
// ::AVFrame here: the record is OrvaMediaAPI::AVFrame.
int32_t ShowFFmpegFrame(Objects& o, uint64_t stamp) {
    // The AVFrame points into these vectors, so they have to last until the conversion has
    // returned.
    std::vector<uint16_t> planes[3];
    ::AVFrame frame = {};
    for (int i = 0; i < 3; ++i) {
        const int32_t width = i ? kWidth / 2 : kWidth, height = i ? kHeight / 2 : kHeight;
        const int32_t pitch = width + 8;  // in samples
        // The 10-bit values are the 8-bit ones times 4: 126 becomes 504 for luma, and neutral
        // chroma 128 becomes 512. The picture should therefore match ShowFrame's.
        planes[i].assign(static_cast<size_t>(pitch) * height, i ? 512 : 126 * 4);
        frame.data[i] = reinterpret_cast<uint8_t*>(planes[i].data());
        // linesize counts bytes and pitch counts 16-bit samples: 72 samples of luma make 144
        // bytes.
        frame.linesize[i] = pitch * 2;
    }
    frame.width = kWidth;
    frame.height = kHeight;
    frame.format = AV_PIX_FMT_YUV420P10LE;
    Host::FFmpegFrame* decoded = Host::FFmpegFrame::Create(&frame, stamp);
    if (!decoded) return ERR_INVALID_ARGUMENT;
    IImageFrame* image = nullptr;
    const int32_t qr = o.processer->ConvertToImageFrame(decoded, &image);
    decoded->Release();
    if (qr != 0) return qr;
    auto* source = new Host::FrameSource(image);
    o.presenter->SetInputFrame(source, INVALIDATE_REPAINT);
    source->Release();
    image->Release();
    return 0;
}

// Paints, saves the canvas as a BMP and checks its centre is the grey shown.
void PaintCaptureAndPresent(Objects& o, const char* path) {
    ICanvas* canvas = nullptr;
    Check(o.chain->BeginPresent(&canvas) == QR_OK && canvas, "BeginPresent gives a canvas");
    if (!canvas) return;
    Check(o.layer->Paint(canvas) == 0, "Paint");
    // Has to come between Paint and EndPresent, while the canvas is still the one being drawn.
    Check(Host::SaveCanvasAsBmp(o.chain, canvas, path) == 0, "SaveCanvasAsBmp");
    Check(o.chain->EndPresent(canvas) == QR_OK, "EndPresent");
    canvas->Release();

    // 54 bytes are the BMP's 14-byte file header and its 40-byte info header. The pixel offset is
    // at 10, the width at 18 and the height at 22, low byte first.
    unsigned char file[54] = {};
    FILE* saved = std::fopen(path, "rb");
    const size_t got = saved ? std::fread(file, 1, sizeof file, saved) : 0;
    Check(got == sizeof file && file[0] == 'B' && file[1] == 'M', "the saved file is a BMP");
    if (saved && got == sizeof file) {
        const long offset = file[10] | file[11] << 8 | file[12] << 16;
        const long width = file[18] | file[19] << 8, height = file[22] | file[23] << 8;
        unsigned char pixel[4] = {};
        // Four bytes per pixel leave the rows without padding, so the position is a plain product.
        // A 320 x 240 picture would give (120 * 320 + 160) * 4 = 154240 bytes past the offset.
        std::fseek(saved, offset + ((height / 2) * width + width / 2) * 4, SEEK_SET);
        Check(std::fread(pixel, 1, 4, saved) == 4, "the BMP holds its pixels");
        // Luma 126 over neutral chroma is (126 - 16) * 255 / 219 = 128 in RGB.
        const bool grey = pixel[0] >= 125 && pixel[0] <= 131 && pixel[1] >= 125 && pixel[1] <= 131 &&
                          pixel[2] >= 125 && pixel[2] <= 131;
        if (!grey) std::printf("centre B=%u G=%u R=%u\n", pixel[0], pixel[1], pixel[2]);
        Check(grey, "the captured centre is the converted grey");
    }
    if (saved) std::fclose(saved);
}

}  // namespace

// Returns early just where the objects needed by the rest are missing; other failures are counted
// and the run goes on. The phases build on each other, as the lost state is entered with the
// objects and the canvas of the clean run.
int main() {
    HWND window = Host::CreateVideoWindow(L"SDK consumer", 320, 240);
    Check(window != nullptr, "the window exists");

    VideoDeviceFactory* factory = Orva_GetVideoDeviceFactory();
    Check(factory && factory == Orva_GetVideoDeviceFactory(), "the export gives one factory");
    Check(factory->Reserved(nullptr) == ERR_NOT_IMPLEMENTED, "the reserved slot answers ERR_NOT_IMPLEMENTED");

    auto* logger = new Host::ConsoleLogger(1);  // errors only
    auto* provider = new Host::LoggerProvider(logger, L"[sdk] ");
    auto* attributes = new Host::FactoryAttributes(provider);
    // The host lets go of provider here and of attributes further down. Both lead to the logger,
    // so its reference count at the end of main can fall back to 1.
    provider->Release();

    Objects o;
    Check(factory->CreateVideoDevice(reinterpret_cast<uint64_t>(window), attributes, &o.device) == 0 && o.device,
          "CreateVideoDevice");
    if (!o.device) return 1;
    Check(o.device->GetDeviceType() == VIDEO_DEVICE_TYPE_D3D11, "the device is the Direct3D 11 kind");
    Check(logger->GetSharedCount() > 1, "the device holds the host's logger");
    auto* sink = new Host::InvalidateSink();
    auto* context = new Host::PresentationContext(o.device, sink);
    Check(factory->CreateCanvasChain(o.device, attributes, &o.chain) == 0, "CreateCanvasChain");
    Check(factory->CreateVideoFrameProcesser(o.device, attributes, &o.processer) == 0, "CreateVideoFrameProcesser");
    Check(factory->CreatePresenter(context, attributes, &o.presenter) == 0, "CreatePresenter");
    context->Release();
    attributes->Release();
    if (!o.chain || !o.processer || !o.presenter) return 1;
    // Adds a second reference to the presenter, so o.layer needs a Release of its own.
    o.presenter->QueryInterface(IID_PPV_ARGS(&o.layer));
    Check(o.layer != nullptr, "the presenter answers IPresentLayer through IID_PPV_ARGS");
    {
        // The identifiers the Windows SDK way: __uuidof, ComPtr::As.
        SdkTest::CheckInterfaceIdentifiers(Check);
        // Built from a plain pointer, the ComPtr adds its own reference and drops it at the end of
        // the block; the one in Objects stays.
        Microsoft::WRL::ComPtr<IImagePresenter> presenter = o.presenter;
        Microsoft::WRL::ComPtr<IPresentLayer> layer;
        Check(SUCCEEDED(presenter.As(&layer)) && layer.Get() == o.layer, "ComPtr::As finds IPresentLayer");
        // IImageFactory and IVideoFrameProcesser share one identifier: the
        // processer answers with itself, whose slots 5 and 6 are not CreateImage.
        IImageFactory* shared = nullptr;
        Check(o.processer->QueryInterface(IID_PPV_ARGS(&shared)) == S_OK &&
                  static_cast<void*>(shared) == static_cast<void*>(o.processer),
              "asked for an image factory, the processer hands back itself");
        // Release is one of the IUnknown slots that both interfaces begin with, so it can be
        // called through this pointer although the object is no image factory.
        if (shared) shared->Release();
    }

    auto* type = new Host::Yuv420MediaType(kWidth, kHeight);
    Check(o.processer->SetSourceMediaType(type) == 0, "SetSourceMediaType");
    type->Release();
    SIZE native = {}, display = {};
    Check(o.processer->GetNativeVideoSize(&native, &display) == 0 && native.cx == kWidth && display.cy == kHeight,
          "GetNativeVideoSize");

    Check(ShowFrame(o, 1) == 0, "ConvertToImageFrame");
    Check(sink->TakePending(), "SetInputFrame asks the host to repaint");
    PaintCaptureAndPresent(o, "sdk-consumer-1.bmp");
    Check(ShowFFmpegFrame(o, 5) == 0, "a libavutil 57 frame through FFmpegFrameRecord.h");
    PaintCaptureAndPresent(o, "sdk-consumer-ffmpeg.bmp");
    {
        ::AVFrame nv12 = {};
        nv12.format = AV_PIX_FMT_NV12;
        Check(Host::FFmpegFrame::Create(&nv12, 6) == nullptr, "a format the module does not convert is refused");
    }
    // Asked at this point because the steps below provoke failures on purpose, and those may be
    // logged.
    Check(logger->Messages() == 0, "a clean run logs no error");

    // A back-buffer canvas kept over the loss and the reset belongs to the old device.
    ICanvas* oldCanvas = nullptr;
    Check(o.chain->BeginPresent(&oldCanvas) == QR_OK && oldCanvas, "BeginPresent before the loss");

    // The lost state: every dependant told, the device not reset yet.
    IVideoDeviceEventCallback* dependants[] = {o.chain, o.processer, o.layer};
    // The callbacks are called by hand, so the objects enter the lost state without the device
    // really failing.
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceLost();
    ICanvas* canvas = nullptr;
    Check(o.chain->BeginPresent(&canvas) == ERR_DEVICE_LOST && !canvas, "BeginPresent while lost");
    Check(ShowFrame(o, 2) == ERR_DEVICE_LOST, "ConvertToImageFrame while lost");
    OrvaPlayer::Common::IMemoryBuffer* bmp = nullptr;
    if (oldCanvas) {
        Check(o.chain->EndPresent(oldCanvas) == ERR_DEVICE_LOST, "EndPresent while lost");
        // Unlike the chain, the layer reports no error while lost.
        Check(o.layer->Paint(oldCanvas) == 0, "Paint while lost draws nothing and returns 0");
        Check(o.chain->GetCurrentImage(oldCanvas, &bmp) == ERR_DEVICE_LOST && !bmp, "GetCurrentImage while lost");
    }
    Check(Host::RetryDeviceReset(o.device, dependants, 3) == 0, "ResetDevice, then OnDeviceReset");
    Check(ShowFrame(o, 3) == 0, "ConvertToImageFrame after the reset");
    if (oldCanvas) {
        // The same canvas that gave 0 while lost is now an error: the layer is working again, but
        // not with the device this canvas belongs to.
        Check(o.layer->Paint(oldCanvas) == ERR_INVALID_ARGUMENT, "Paint refuses a canvas from before the reset");
        Check(o.chain->GetCurrentImage(oldCanvas, &bmp) == ERR_INVALID_ARGUMENT && !bmp,
              "GetCurrentImage refuses a canvas from before the reset");
        oldCanvas->Release();
    }
    PaintCaptureAndPresent(o, "sdk-consumer-2.bmp");
    // A second full cycle, this time with no OnDeviceLost by hand before it: the one helper call
    // has to leave the objects ready to convert and paint again.
    Check(Host::RecoverFromDeviceLoss(o.device, dependants, 3) == 0, "RecoverFromDeviceLoss");
    Check(ShowFrame(o, 4) == 0, "ConvertToImageFrame after the recovery");
    PaintCaptureAndPresent(o, "sdk-consumer-3.bmp");

    // Compares two yes-or-no answers, so the check holds with and without an HDR10 display:
    // without one, the request must not be made.
    const bool hdrDisplay = (o.device->GetHdrCaps() & HDR_CAPS_SUPPORTED_AND_ENABLED) != 0;
    Check(Host::RequestHdr10Output(o.device, o.chain, Host::ExampleHdr10Record()) == hdrDisplay,
          "HDR10 is requested exactly when the display is in HDR10 mode");

    VIDEOINFOHEADER2 header = {};
    Host::DeclareColour(&header, Host::Bt709ControlFlags());
    // Looks at the flags from both sides: the packed number as a whole, and one field unpacked
    // from it again.
    Check(header.dwControlFlags == 0x2880A580u &&
              ExtendedColorInfo::FromControlFlags(header.dwControlFlags).transferMatrix == TRANSFER_MATRIX_BT709,
          "the colour flags of a BT.709 stream");

    // The objects that use the device go before the device itself.
    o.layer->Release();
    o.presenter->Release();
    o.processer->Release();
    o.chain->Release();
    o.device->Release();
    sink->Release();
    // Valid only after the releases above. The one reference left is the host's own, given back on
    // the next line.
    Check(logger->GetSharedCount() == 1, "every reference the module took on the logger is dropped");
    OrvaPlayer::Common::ReleaseLoggerRef(logger);
    DestroyWindow(window);

    // The second text has no place for the number; printf evaluates the extra argument and ignores
    // it.
    std::printf(g_failures ? "sdk consumer: %d failure(s)\n" : "sdk consumer: OK\n", g_failures);
    return g_failures ? 1 : 0;
}
