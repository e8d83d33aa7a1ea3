// Cost of turning a 1920 x 1080 YUV420P frame into an image, as the host
// drives it. Prints, per frame:
//   - memcpy of the frame's plane bytes (the reference, same run), into a
//     buffer the cache holds and into buffers it does not;
//   - the planar painter's upload (the three planes mapped with discard and
//     copied in, drawn into a 1 x 1 target so the draw itself costs nothing):
//     the main thread's time in it, and the time until the GPU has the
//     planes, each with its ratio to the memcpy;
//   - the whole ConvertToImageFrame (new image, upload, full-frame draw,
//     attributes) until the GPU has finished.
//   bench_frame_conversion [frames]
#include <d3d11.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "IVideoFrameProcesser.h"
#include "OrvaResultCodes.h"
#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "convert/YUV420PPaint.h"
#include "frame/MultithreadLock.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using Clock = std::chrono::steady_clock;

using OrvaBench::BenchHost;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    const int32_t width = 1920, height = 1080;

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;

    // A frame with tightly packed rows, as the painter's mapping most
    // likely has them too (then each plane is one block copy).
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(
        HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, width, height, width));
    for (int i = 0; i < 3; ++i)
        for (size_t b = 0; b < frame->PlaneBytes(i); ++b) frame->Plane(i)[b] = static_cast<uint8_t>(16 + (b * 7) % 220);
    size_t planeBytes = 0;
    for (int i = 0; i < 3; ++i) planeBytes += frame->PlaneBytes(i);

    // memcpy of the same bytes: into one buffer (which stays in the cache),
    // and into 16 buffers in turn (50 MB, more than the cache holds), as a
    // discard hands out memory the cache does not hold either.
    auto copyInto = [&](std::vector<std::vector<uint8_t>>& targets) {
        const Clock::time_point start = Clock::now();
        for (int f = 0; f < frames; ++f) {
            uint8_t* target = targets[f % targets.size()].data();
            size_t offset = 0;
            for (int i = 0; i < 3; ++i) {
                std::memcpy(target + offset, frame->Plane(i), frame->PlaneBytes(i));
                offset += frame->PlaneBytes(i);
            }
        }
        const double seconds = Seconds(start) / frames;
        volatile uint8_t keep = targets[0][planeBytes / 2];
        (void)keep;
        return seconds;
    };
    std::vector<std::vector<uint8_t>> hot(1, std::vector<uint8_t>(planeBytes, 1));
    std::vector<std::vector<uint8_t>> cold(16, std::vector<uint8_t>(planeBytes, 1));
    copyInto(hot);
    const double copySeconds = copyInto(hot);
    const double coldCopySeconds = copyInto(cold);

    // The painter's upload.
    ComPtr<ID3D11DeviceContext> context;
    host.D3D()->GetImmediateContext(context.GetAddressOf());
    int32_t qr = 0;
    Impl::LoggerHolder logger;
    auto painter = std::make_shared<Impl::YUV420PPaint>(host.D3D(), width, height, 8, logger, &qr);
    if (qr < 0) return BenchHost::Fail("YUV420PPaint", qr);
    const CD3D11_TEXTURE2D_DESC targetDesc(DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, 1, 1, D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> view;
    if (FAILED(host.D3D()->CreateTexture2D(&targetDesc, nullptr, target.GetAddressOf())) ||
        FAILED(host.D3D()->CreateRenderTargetView(target.Get(), nullptr, view.GetAddressOf())))
        return BenchHost::Fail("CreateTexture2D", ERR_CREATE_RESOURCE);
    AVFrame* record = nullptr;
    frame->GetAVFrame(&record);
    const Impl::PlanarSource planes = Impl::PlanarSourceOf(*record);
    auto upload = [&] {
        Impl::MultithreadLock lock(context.Get());
        return painter->DrawImage(planes, view.Get());
    };
    // Warm up: the first use compiles the pipeline, and the platform needs a
    // few dozen discards before it reuses the memory it hands out.
    for (int f = 0; f < 60; ++f) {
        upload();
        host.WaitForGpu();
    }
    // The main thread's share: each DrawImage timed alone (the queue is
    // drained between them, untimed).
    double cpuSeconds = 0.0;
    for (int f = 0; f < frames; ++f) {
        const Clock::time_point before = Clock::now();
        qr = upload();
        cpuSeconds += Seconds(before);
        if (qr < 0) return BenchHost::Fail("DrawImage", qr);
        host.WaitForGpu();
    }
    cpuSeconds /= frames;
    // Until the GPU has the planes (and has drawn the one pixel).
    const Clock::time_point uploadStart = Clock::now();
    for (int f = 0; f < frames; ++f) {
        qr = upload();
        if (qr < 0) return BenchHost::Fail("DrawImage", qr);
        host.WaitForGpu();
    }
    const double uploadSeconds = Seconds(uploadStart) / frames;

    // The whole conversion through the module.
    ComPtr<IVideoFrameProcesser> processer;
    qr = host.Factory()->CreateVideoFrameProcesser(host.Device(), nullptr, processer.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateVideoFrameProcesser", qr);
    ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(
        HostMediaType::Create(MEDIASUBTYPE_YV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2, width, height));
    qr = processer->SetSourceMediaType(type.Get());
    if (qr < 0) return BenchHost::Fail("SetSourceMediaType", qr);
    auto convert = [&] {
        ComPtr<IImageFrame> image;
        return processer->ConvertToImageFrame(frame.Get(), image.GetAddressOf());
    };
    for (int f = 0; f < 10; ++f) {
        convert();
        host.WaitForGpu();
    }
    const Clock::time_point convertStart = Clock::now();
    for (int f = 0; f < frames; ++f) {
        qr = convert();
        if (qr < 0) return BenchHost::Fail("ConvertToImageFrame", qr);
        host.WaitForGpu();
    }
    const double convertSeconds = Seconds(convertStart) / frames;

    std::printf("YUV420P %dx%d (%.2f MB of planes), %d frames\n", width, height, planeBytes / 1e6, frames);
    std::printf("  memcpy of the plane bytes, cached target: %7.3f ms per frame\n", 1000.0 * copySeconds);
    std::printf("  memcpy of the plane bytes, cold targets:  %7.3f ms per frame\n", 1000.0 * coldCopySeconds);
    std::printf("  painter upload, main thread:              %7.3f ms per frame (%.2f x cached, %.2f x cold memcpy)\n",
                1000.0 * cpuSeconds, cpuSeconds / copySeconds, cpuSeconds / coldCopySeconds);
    std::printf("  painter upload until on the GPU:          %7.3f ms per frame (%.2f x cached, %.2f x cold memcpy)\n",
                1000.0 * uploadSeconds, uploadSeconds / copySeconds, uploadSeconds / coldCopySeconds);
    std::printf("  ConvertToImageFrame until the GPU is done: %7.3f ms per frame\n", 1000.0 * convertSeconds);
    OrvaBench::ReportFigure("planar YUV420P upload 1920x1080, main thread", 1000.0 * cpuSeconds, "ms",
                            "memcpy of the planes (cold)", 1000.0 * coldCopySeconds, 2.0);
    OrvaBench::ReportFigure("planar YUV420P upload 1920x1080, until on the GPU", 1000.0 * uploadSeconds, "ms",
                            "memcpy of the planes (cold)", 1000.0 * coldCopySeconds, 2.0);
    OrvaBench::ReportFigure("ConvertToImageFrame YUV420P 1920x1080", 1000.0 * convertSeconds, "ms",
                            "memcpy of the planes (cold)", 1000.0 * coldCopySeconds, 0.0);
    return 0;
}
