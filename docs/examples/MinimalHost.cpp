// A whole player in miniature: device on a window, canvas chain, frame
// processer, presenter, then convert -> paint -> present for 60 frames.
#include <cstdio>
#include <cstring>

#include "DeviceLoss.h"
#include "HostObjects.h"

// No `using namespace OrvaMediaAPI`: beside FFmpeg's headers it makes AVFrame ambiguous.
int main() {
    const int32_t width = 320, height = 180;
    HWND window = Host::CreateVideoWindow(L"Minimal host", 640, 360);

    OrvaMediaAPI::VideoDeviceFactory* factory = Orva_GetVideoDeviceFactory();  // static, never released
    // Every out-pointer is null going in: one that still points to an object ends the process.
    OrvaMediaAPI::IVideoDevice* device = nullptr;
    int32_t qr = factory->CreateVideoDevice(reinterpret_cast<uint64_t>(window), nullptr, &device);
    if (qr < 0) return std::printf("CreateVideoDevice: %d\n", qr), 1;
    OrvaMediaAPI::ICanvasChain* chain = nullptr;
    OrvaMediaAPI::IVideoFrameProcesser* processer = nullptr;
    OrvaMediaAPI::IImagePresenter* presenter = nullptr;
    auto* sink = new Host::InvalidateSink();
    auto* context = new Host::PresentationContext(device, sink);
    factory->CreateCanvasChain(device, nullptr, &chain);
    factory->CreateVideoFrameProcesser(device, nullptr, &processer);
    factory->CreatePresenter(context, nullptr, &presenter);
    context->Release();  // the presenter keeps what it needs
    if (!chain || !processer || !presenter) return std::printf("creation failed\n"), 1;
    OrvaMediaAPI::IPresentLayer* layer = nullptr;
    presenter->QueryInterface(IID_PPV_ARGS(&layer));  // or __uuidof(OrvaMediaAPI::IPresentLayer), ComPtr::As

    auto* type = new Host::Yuv420MediaType(width, height);
    qr = processer->SetSourceMediaType(type);  // read once; the processer keeps a reference
    type->Release();
    if (qr < 0) return std::printf("SetSourceMediaType: %d\n", qr), 1;

    int presented = 0;
    for (uint64_t n = 0; n < 60; ++n) {
        for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
        auto* decoded = new Host::Yuv420Frame(width, height, n);  // a decoder's output
        for (int32_t y = 0; y < height; ++y) std::memset(decoded->Luma() + y * width + n * 4, 235, 16);
        OrvaMediaAPI::IImageFrame* image = nullptr;
        if (processer->ConvertToImageFrame(decoded, &image) == 0) {
            auto* source = new Host::FrameSource(image);
            presenter->SetInputFrame(source, OrvaMediaAPI::INVALIDATE_REPAINT);
            source->Release();
            image->Release();
        }
        decoded->Release();

        OrvaMediaAPI::ICanvas* canvas = nullptr;
        qr = chain->BeginPresent(&canvas);
        // QR_NO_AREA (1, minimised) passes SUCCEEDED() with a null canvas: paint only on QR_OK.
        if (qr == OrvaMediaAPI::QR_OK) {
            layer->Paint(canvas);
            qr = chain->EndPresent(canvas);
            canvas->Release();
            if (qr == OrvaMediaAPI::QR_OK) ++presented;
        }
        if (qr == OrvaMediaAPI::ERR_DEVICE_LOST || qr == OrvaMediaAPI::ERR_DEVICE_REMOVED) {
            OrvaMediaAPI::IVideoDeviceEventCallback* dependants[] = {chain, processer, layer};
            Host::RecoverFromDeviceLoss(device, dependants, 3);
        }
    }
    std::printf("minimal host: %d frames presented\n", presented);

    layer->Release();  // release in any order; each object holds what it uses
    presenter->Release();
    processer->Release();
    chain->Release();
    device->Release();
    sink->Release();
    DestroyWindow(window);
    return presented == 60 ? 0 : 1;
}
