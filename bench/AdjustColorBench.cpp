// Time per colour adjustment pass on a 1920 x 1080 picture, as the host
// drives it: the module's video device and image frames, the effect in
// between. Prints the CPU time of the call and the time until the GPU has
// finished, per call, against one plain full-frame copy draw of the same
// size. The calls alternate between two targets: the rasteriser drops a
// pass whose target the next pass overwrites with the same work.
//   bench_adjust_color [calls]
#include <d3d11.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "IImageAdjustColor.h"
#include "IImageFactory.h"
#include "IImageFilterEffect.h"
#include "IVideoDevice.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "bench/CopyDraw.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using Clock = std::chrono::steady_clock;

using OrvaBench::BenchHost;

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 100;
    const int32_t width = 1920, height = 1080;

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    VideoDeviceFactory* factory = host.Factory();
    ComPtr<IVideoDevice> device(host.Device());
    int32_t qr = 0;
    ComPtr<IImageFactory> images;
    qr = factory->CreateImageFactory(device.Get(), nullptr, images.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateImageFactory", qr);
    ComPtr<IImageAdjustColor> adjust;
    qr = factory->CreateEffectAdjustColor(nullptr, adjust.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateEffectAdjustColor", qr);
    ComPtr<IImageFilterEffect> effect;
    adjust->QueryInterface(IID_IImageFilterEffect, reinterpret_cast<void**>(effect.GetAddressOf()));
    qr = effect->Initialize(device.Get());
    if (qr < 0) return BenchHost::Fail("Initialize", qr);
    adjust->SetBrightness(10);
    adjust->SetContrast(15);
    adjust->SetSaturation(-30);
    adjust->SetTint(40);

    std::vector<uint32_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ComPtr<IImageFrame> source, targets[2];
    qr = images->CreateImageWithBits(pixels.data(), width, height, width * 4, true, source.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateImageWithBits", qr);
    for (auto& target : targets) {
        qr = images->CreateImage(width, height, target.GetAddressOf(), false);
        if (qr < 0) return BenchHost::Fail("CreateImage", qr);
    }

    OrvaBench::CopyDraw copy(host.D3D(), width, height);
    if (!copy.Ready()) return 1;
    const double reference = copy.SecondsPerDraw(calls);

    // Warm up: first use compiles the pipeline.
    for (auto& target : targets) effect->Process(source.Get(), target.Get());
    host.WaitForGpu();

    double cpuSeconds = 0.0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        const Clock::time_point before = Clock::now();
        qr = effect->Process(source.Get(), targets[i % 2].Get());
        cpuSeconds += std::chrono::duration<double>(Clock::now() - before).count();
        if (qr < 0) return BenchHost::Fail("Process", qr);
    }
    host.WaitForGpu();
    const double totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("DX11EffectAdjustColor::Process %dx%d, %d calls\n", width, height, calls);
    std::printf("  CPU time in Process:      %.3f ms per call\n", 1000.0 * cpuSeconds / calls);
    std::printf("  until the GPU finished:   %.3f ms per call\n", 1000.0 * totalSeconds / calls);
    std::printf("  plain copy draw:          %.3f ms per draw\n", 1000.0 * reference);
    OrvaBench::ReportFigure("colour adjustment pass 1920x1080", 1000.0 * totalSeconds / calls, "ms",
                            "copy draw 1920x1080", 1000.0 * reference, 0.0);
    return 0;
}
