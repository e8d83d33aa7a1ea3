// Time per presenter paint with each built-in stage on, as the host drives
// it into a 1920 x 1080 canvas: auto enhance and mosaic areas on a 1280 x 720
// frame against its plain paint, super-resolution of a 960 x 540 frame
// against that frame's plain paint. Prints the CPU time of Paint and the
// time until the GPU has finished, per paint, and each case against its
// plain paint in the same run.
//   bench_presenter_stages [paints]
#include <d3d11.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ICanvasChain.h"
#include "IImageFactory.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "IVideoDevice.h"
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
    const int paints = argc > 1 ? std::atoi(argv[1]) : 30;

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    VideoDeviceFactory* factory = host.Factory();
    ComPtr<IVideoDevice> device(host.Device());
    ComPtr<ICanvasChain> chain;
    int32_t qr = factory->CreateCanvasChain(device.Get(), nullptr, chain.GetAddressOf());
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

    auto makeSource = [&](int width, int height) {
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        ComPtr<IImageFrame> frame;
        images->CreateImageWithBits(pixels.data(), width, height, width * 4, true, frame.GetAddressOf());
        return ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(frame.Get()));
    };
    const auto hd = makeSource(1280, 720);
    const auto quarter = makeSource(960, 540);
    if (!hd || !quarter) return BenchHost::Fail("CreateImageWithBits", -1);

    // Paints of `source`; returns the seconds until the GPU finished, or a
    // negative value after a failed paint.
    auto time = [&](OrvaPlayer::Host::ImageFrameSource* source, const char* what, double reference) -> double {
        presenter->SetInputFrame(source, 0);
        layer->Paint(canvas.Get());  // warm up: first use builds the frames and the stage
        host.WaitForGpu();
        double cpuSeconds = 0.0;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < paints; ++i) {
            presenter->SetInputFrame(source, 0);  // a new frame each time, as in playback
            const Clock::time_point before = Clock::now();
            const int32_t result = layer->Paint(canvas.Get());
            cpuSeconds += std::chrono::duration<double>(Clock::now() - before).count();
            if (result < 0) {
                BenchHost::Fail("Paint", result);
                return -1.0;
            }
        }
        host.WaitForGpu();
        const double totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("DX11Presenter::Paint into 1920x1080, %s, %d paints\n", what, paints);
        std::printf("  CPU time in Paint:        %.3f ms per paint\n", 1000.0 * cpuSeconds / paints);
        std::printf("  until the GPU finished:   %.3f ms per paint\n", 1000.0 * totalSeconds / paints);
        if (reference > 0.0) std::printf("  against the plain paint:  %.2f x\n", totalSeconds / reference);
        return totalSeconds;
    };

    const double plain = time(hd.Get(), "1280x720, no stage", 0.0);
    if (plain < 0) return 1;

    if (presenter->SetAutoEnhance(1, 0, nullptr) < 0) return BenchHost::Fail("SetAutoEnhance", -1);
    if (time(hd.Get(), "1280x720, auto enhance", plain) < 0) return 1;
    presenter->SetAutoEnhance(0, 0, nullptr);
    // The transition after switching off runs out before the next case.
    for (int i = 0; i < 61; ++i) layer->Paint(canvas.Get());

    const RECT area{200, 150, 900, 600};
    presenter->AddMosaicArea(&area);
    if (time(hd.Get(), "1280x720, one mosaic area", plain) < 0) return 1;
    for (int k = 1; k < 4; ++k) {
        const RECT more{200 + 300 * k, 150, 500 + 300 * k, 600};
        presenter->AddMosaicArea(&more);
    }
    if (time(hd.Get(), "1280x720, four mosaic areas", plain) < 0) return 1;
    presenter->ClearMosaicAreas();

    const double quarterPlain = time(quarter.Get(), "960x540, no stage", 0.0);
    if (quarterPlain < 0) return 1;
    if (presenter->EnableSuperResolution(1) != 1) return BenchHost::Fail("EnableSuperResolution", 0);
    return time(quarter.Get(), "960x540, super-resolution", quarterPlain) < 0 ? 1 : 0;
}
