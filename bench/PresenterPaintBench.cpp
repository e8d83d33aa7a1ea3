// Time per presenter paint as the host drives it: a 1280 x 720 frame placed
// into a 1920 x 1080 canvas, plain, marked for deinterlacing, and with the
// colour adjustment in the effect array. Prints the CPU time of Paint and
// the time until the GPU has finished, per paint, and each case against the
// plain paint.
//   bench_presenter_paint [paints]
#include <d3d11.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ICanvasChain.h"
#include "IImageAdjustColor.h"
#include "IImageFactory.h"
#include "IImageFilterEffect.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "IVideoDevice.h"
#include "OrvaAttributeKeys.h"
#include "VideoDeviceFactory.h"
#include "bench/BenchHost.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/ImageFrameSource.h"
#include "host/objects/PresentationContext.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using Clock = std::chrono::steady_clock;

using OrvaBench::BenchHost;

int main(int argc, char** argv) {
    const int paints = argc > 1 ? std::atoi(argv[1]) : 100;
    const int32_t frameWidth = 1280, frameHeight = 720;

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    VideoDeviceFactory* factory = host.Factory();
    ComPtr<IVideoDevice> device(host.Device());
    int32_t qr = 0;
    ComPtr<ICanvasChain> chain;
    qr = factory->CreateCanvasChain(device.Get(), nullptr, chain.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateCanvasChain", qr);
    ComPtr<IImageFactory> images;
    qr = factory->CreateImageFactory(device.Get(), nullptr, images.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateImageFactory", qr);

    auto sink = ComPtr<OrvaPlayer::Host::CountingInvalidateSink>::Attach(OrvaPlayer::Host::CountingInvalidateSink::Create());
    auto services = ComPtr<OrvaPlayer::Host::HostServices>::Attach(OrvaPlayer::Host::HostServices::Create());
    auto context = ComPtr<OrvaPlayer::Host::PresentationContext>::Attach(
        OrvaPlayer::Host::PresentationContext::Create(sink.Get(), services.Get(), device.Get()));
    ComPtr<IImagePresenter> presenter;
    qr = factory->CreatePresenter(context.Get(), nullptr, presenter.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreatePresenter", qr);
    ComPtr<IPresentLayer> layer;
    presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(layer.GetAddressOf()));

    ComPtr<ICanvas> canvas;
    qr = chain->CreateCanvas(1920, 1080, 0, canvas.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateCanvas", qr);

    std::vector<uint32_t> pixels(size_t(frameWidth) * frameHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ComPtr<IImageFrame> frame;
    qr = images->CreateImageWithBits(pixels.data(), frameWidth, frameHeight, frameWidth * 4, true, frame.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateImageWithBits", qr);
    auto source = ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(frame.Get()));

    double plainSeconds = 0.0;
    auto run = [&](const char* what) -> int {
        presenter->SetInputFrame(source.Get(), 0);
        layer->Paint(canvas.Get());  // warm up: first use builds the frames and the pipeline
        host.WaitForGpu();
        double cpuSeconds = 0.0;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < paints; ++i) {
            presenter->SetInputFrame(source.Get(), 0);  // a new frame each time, as in playback
            const Clock::time_point before = Clock::now();
            int32_t result = layer->Paint(canvas.Get());
            cpuSeconds += std::chrono::duration<double>(Clock::now() - before).count();
            if (result < 0) return BenchHost::Fail("Paint", result);
        }
        host.WaitForGpu();
        const double totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("DX11Presenter::Paint %dx%d into 1920x1080, %s, %d paints\n", frameWidth, frameHeight, what, paints);
        std::printf("  CPU time in Paint:        %.3f ms per paint\n", 1000.0 * cpuSeconds / paints);
        std::printf("  until the GPU finished:   %.3f ms per paint\n", 1000.0 * totalSeconds / paints);
        if (plainSeconds == 0.0) {
            plainSeconds = totalSeconds;
        } else {
            std::printf("  against the plain paint:  %.2f x\n", totalSeconds / plainSeconds);
        }
        return 0;
    };

    if (run("no effect") != 0) return 1;

    // The line blending and the stretch back: two draws more per paint.
    frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, true);
    if (run("marked for deinterlacing") != 0) return 1;
    frame->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, false);

    ComPtr<IImageAdjustColor> adjust;
    qr = factory->CreateEffectAdjustColor(nullptr, adjust.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateEffectAdjustColor", qr);
    ComPtr<IImageEffect> effect;
    adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf()));
    qr = presenter->AddImageEffect(-1, effect.Get());
    if (qr < 0) return BenchHost::Fail("AddImageEffect", qr);
    adjust->SetSaturation(-30);
    return run("colour adjustment in the effect array");
}
