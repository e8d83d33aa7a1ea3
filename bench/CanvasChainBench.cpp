// Cost of one presented frame (BeginPresent, Clear, EndPresent) in windows
// whose client area is 1280 x 720, 1920 x 1080 and 3840 x 2160, and of one
// capture of a 1920 x 1080 canvas as a bitmap file, as the host drives them
// through the module's factory. Each against a memcpy of the frame's bytes
// in the same run, and the GPU objects (textures, views, buffers) made per
// steady frame. The X screen must hold the largest window (scripts/bench.sh
// makes it large enough).
//   bench_canvas_chain [frames] [captures]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ICanvasChain.h"
#include "IVideoDevice.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "bench/MemcpyReference.h"
#include "bench/ObjectCounter.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using Clock = std::chrono::steady_clock;

using OrvaBench::BenchHost;

namespace {

// Converts through a floating-point duration, so fractions of a millisecond survive: a span of
// 1,500 microseconds comes back as 1.5, not 1.
double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    const int captures = argc > 2 ? std::atoi(argv[2]) : 20;
    const struct {
        int width, height;
    } sizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    VideoDeviceFactory* factory = host.Factory();
    ComPtr<IVideoDevice> device(host.Device());
    int32_t qr = 0;

    for (const auto& size : sizes) {
        // Each size gets its own window and, further down, its own chain. The chain is declared
        // after the window, so at the end of the pass it is released first, while the window still
        // exists.
        OrvaPlayer::Host::HostWindow window(size.width, size.height);
        RECT client = {};
        GetClientRect(window.Handle(), &client);
        // The match must be exact because the memcpy reference and the figure's name are both
        // worked out from the requested size. A window cut down by the screen would present fewer
        // pixels than the figure claims.
        if (client.right != size.width || client.bottom != size.height) {
            std::fprintf(stderr, "the window got a client area of %ldx%ld for %dx%d: the screen is too small\n",
                         client.right, client.bottom, size.width, size.height);
            return 1;
        }
        qr = device->SetWindow(window.Handle64());
        if (qr < 0) return BenchHost::Fail("SetWindow", qr);
        ComPtr<ICanvasChain> chain;
        qr = factory->CreateCanvasChain(device.Get(), nullptr, chain.GetAddressOf());
        if (qr < 0) return BenchHost::Fail("CreateCanvasChain", qr);

        // The first frames fit the buffers to the window; they are not counted.
        Clock::time_point start;
        std::unique_ptr<OrvaBench::ObjectCounter> counter;
        // Starting at -2 gives two untimed frames, then exactly `frames` timed ones: with 100 the
        // loop presents 102 times and averages over 100.
        for (int i = -2; i < frames; ++i) {
            if (i == 0) {
                // Draining first keeps the GPU work of the two untimed frames out of the total.
                // The counter is made next and the clock read last, so neither the wait nor the
                // counter's set-up is timed.
                host.WaitForGpu();
                counter = std::make_unique<OrvaBench::ObjectCounter>(host.D3D());
                start = Clock::now();
            }
            window.PumpMessages();
            ComPtr<ICanvas> canvas;
            qr = chain->BeginPresent(canvas.GetAddressOf());
            // Stricter than the set-up checks: a positive code ends the run too, so only frames
            // that returned exactly 0 reach the average.
            if (qr != 0) return BenchHost::Fail("BeginPresent", qr);
            // The colour differs from frame to frame. For the untimed frames the cast wraps modulo
            // 2^32, which is well defined: i = -2 gives 0x00FF803E, i = 0 gives 0x00FF8040.
            canvas->Clear(nullptr, 0x00FF8040u + uint32_t(i));
            qr = chain->EndPresent(canvas.Get());
            if (qr != 0) return BenchHost::Fail("EndPresent", qr);
        }
        // The clock is read only after this wait, so the time covers the GPU's work on the frames
        // and not just the calls that queued it.
        host.WaitForGpu();
        const double perFrame = Milliseconds(Clock::now() - start) / frames;
        // Read while the counter is still alive, and divided by the timed frames only: 200 objects
        // over 100 frames print as 2.00.
        const double made =
            double(OrvaBench::ObjectCounter::Textures() + OrvaBench::ObjectCounter::ViewsAndBuffers()) / frames;
        counter.reset();
        const double copy = 1000.0 * OrvaBench::MemcpySeconds(size_t(size.width) * size.height * 4, 50);
        const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
        std::printf("present %s: %.3f ms per frame over %d frames (memcpy of the frame %.3f ms), %.2f GPU objects made per frame\n",
                    dims.c_str(), perFrame, frames, copy, made);
        OrvaBench::ReportFigure(("present " + dims).c_str(), perFrame, "ms", ("memcpy " + dims).c_str(), copy, 0.0);
        OrvaBench::ReportFigure(("GPU objects made per steady present " + dims).c_str(), made, "objects", "none",
                                0.0, 0.0);
        // Points the device back at the host's window before this pass's window is destroyed at
        // the closing brace.
        device->SetWindow(host.Window());
    }

    const int width = 1920, height = 1080;
    ComPtr<ICanvasChain> chain;
    qr = factory->CreateCanvasChain(device.Get(), nullptr, chain.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateCanvasChain", qr);
    ComPtr<ICanvas> canvas;
    qr = chain->CreateCanvas(width, height, 1, canvas.GetAddressOf());
    if (qr != 0) return BenchHost::Fail("CreateCanvas", qr);
    canvas->Clear(nullptr, 0x00336699);
    const Clock::time_point start = Clock::now();
    uint32_t bytes = 0;
    for (int i = 0; i < captures; ++i) {
        // Declared inside the loop, so each buffer is released before the next capture starts and
        // that release is part of the measured time.
        ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
        qr = chain->GetCurrentImage(canvas.Get(), image.GetAddressOf());
        if (qr != 0) return BenchHost::Fail("GetCurrentImage", qr);
        bytes = image->GetSize();
    }
    // With a count of zero or less the loop above does not run, and this guard avoids dividing by
    // it.
    if (captures > 0) {
        const double perCapture = Milliseconds(Clock::now() - start) / captures;
        const double copy = 1000.0 * OrvaBench::MemcpySeconds(size_t(width) * height * 4, 50);
        std::printf("capture %dx%d 8-bit: %.3f ms per capture over %d captures, %u bytes\n", width, height,
                    perCapture, captures, bytes);
        OrvaBench::ReportFigure("capture 1920x1080 (canvas chain)", perCapture, "ms", "memcpy 1920x1080", copy, 0.0);
    }
    return 0;
}
