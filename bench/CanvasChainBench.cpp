// Cost of one presented frame (BeginPresent, Clear, EndPresent) in a 1920 x
// 1080 window and of one capture of a 1920 x 1080 canvas as a bitmap file, as
// the host drives them through the module's factory.
//   bench_canvas_chain [frames] [captures]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ICanvasChain.h"
#include "IVideoDevice.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "bench/BenchHost.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using Clock = std::chrono::steady_clock;

using OrvaBench::BenchHost;

namespace {

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    const int captures = argc > 2 ? std::atoi(argv[2]) : 20;
    const int width = 1920, height = 1080;

    BenchHost host(width, height);
    if (!host.Ready()) return 1;
    VideoDeviceFactory* factory = host.Factory();
    ComPtr<IVideoDevice> device(host.Device());
    int32_t qr = 0;
    ComPtr<ICanvasChain> chain;
    qr = factory->CreateCanvasChain(device.Get(), nullptr, chain.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateCanvasChain", qr);

    // The first frame fits the buffers to the window; it is not counted.
    for (int i = 0; i <= frames; ++i) {
        static Clock::time_point start;
        if (i == 1) start = Clock::now();
        ComPtr<ICanvas> canvas;
        qr = chain->BeginPresent(canvas.GetAddressOf());
        if (qr != 0) return BenchHost::Fail("BeginPresent", qr);
        canvas->Clear(nullptr, 0x00FF8040u + i);
        qr = chain->EndPresent(canvas.Get());
        if (qr != 0) return BenchHost::Fail("EndPresent", qr);
        if (i == frames && frames > 0)
            std::printf("present %dx%d: %.3f ms per frame over %d frames\n", width, height,
                        Milliseconds(Clock::now() - start) / frames, frames);
    }

    ComPtr<ICanvas> canvas;
    qr = chain->CreateCanvas(width, height, 1, canvas.GetAddressOf());
    if (qr != 0) return BenchHost::Fail("CreateCanvas", qr);
    canvas->Clear(nullptr, 0x00336699);
    const Clock::time_point start = Clock::now();
    uint32_t bytes = 0;
    for (int i = 0; i < captures; ++i) {
        ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
        qr = chain->GetCurrentImage(canvas.Get(), image.GetAddressOf());
        if (qr != 0) return BenchHost::Fail("GetCurrentImage", qr);
        bytes = image->GetSize();
    }
    if (captures > 0)
        std::printf("capture %dx%d 8-bit: %.3f ms per capture over %d captures, %u bytes\n", width, height,
                    Milliseconds(Clock::now() - start) / captures, captures, bytes);
    return 0;
}
