/*
 * Builds a presenter with its canvases through the host's factory, makes noise pictures for it and
 * times runs of paints. The constructor's objects serve everything after it: the image factory
 * makes the pictures, and the presenter takes each one as input before its layer interface paints
 * it into a canvas. A timed run is bracketed by GPU waits, so it covers its own work and not the
 * warm-up's.
 */
#include "bench/PresenterRig.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/ObjectCounter.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/PresentationContext.h"

namespace OrvaBench {

using namespace OrvaMediaAPI;
using Clock = std::chrono::steady_clock;

// Each early return comes before the canvases are made, so both stay null and Ready() reports
// false.
PresenterRig::PresenterRig(BenchHost& host, int canvasWidth, int canvasHeight)
    : m_host(host), m_width(canvasWidth), m_height(canvasHeight) {
    VideoDeviceFactory* factory = host.Factory();
    IVideoDevice* device = host.Device();
    int32_t qr = factory->CreateCanvasChain(device, nullptr, m_chain.GetAddressOf());
    if (qr < 0) {
        BenchHost::Fail("CreateCanvasChain", qr);
        return;
    }
    qr = factory->CreateImageFactory(device, nullptr, m_images.GetAddressOf());
    if (qr < 0) {
        BenchHost::Fail("CreateImageFactory", qr);
        return;
    }
    auto sink = ComPtr<OrvaPlayer::Host::CountingInvalidateSink>::Attach(OrvaPlayer::Host::CountingInvalidateSink::Create());
    auto services = ComPtr<OrvaPlayer::Host::HostServices>::Attach(OrvaPlayer::Host::HostServices::Create());
    auto context = ComPtr<OrvaPlayer::Host::PresentationContext>::Attach(
        OrvaPlayer::Host::PresentationContext::Create(sink.Get(), services.Get(), device));
    qr = factory->CreatePresenter(context.Get(), nullptr, m_presenter.GetAddressOf());
    if (qr < 0) {
        BenchHost::Fail("CreatePresenter", qr);
        return;
    }
    m_presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(m_layer.GetAddressOf()));
    for (auto& canvas : m_canvas) {
        qr = m_chain->CreateCanvas(canvasWidth, canvasHeight, 0, canvas.GetAddressOf());
        if (qr < 0) {
            BenchHost::Fail("CreateCanvas", qr);
            canvas.Reset();
        }
    }
}

ComPtr<OrvaPlayer::Host::ImageFrameSource> PresenterRig::Source(int width, int height, ComPtr<IImageFrame>* frame) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The product's bits from the eighth up become the colour, under a top byte forced to FF:
    // pixel 0 is FF000000, pixel 1 is FF9E3779 and pixel 2 is FF3C6EF3. Neighbours differ widely,
    // yet every run gets the same picture.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ComPtr<IImageFrame> image;
    const int32_t qr = m_images->CreateImageWithBits(pixels.data(), width, height, width * 4, true, image.GetAddressOf());
    if (qr < 0) {
        BenchHost::Fail("CreateImageWithBits", qr);
        return nullptr;
    }
    // Caller and source are given the same frame object, which lets a benchmark switch an
    // attribute on it between runs.
    if (frame) *frame = image;
    return ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(image.Get()));
}

PresenterRig::Timing PresenterRig::TimePaints(OrvaPlayer::Host::ImageFrameSource* source, int paints,
                                              const char* what, double reference) {
    // Warm up: first use builds the frames, the passes and the stages.
    for (const auto& canvas : m_canvas) {
        m_presenter->SetInputFrame(source, 0);
        m_layer->Paint(canvas.Get());
    }
    // Drains the warm-up's GPU work before the clock starts, or the first timed paints would be
    // charged for it.
    m_host.WaitForGpu();
    Timing timing;
    // Made after the warm-up, so objects built on first use stay out of the per-paint counts, and
    // before the clock starts, so patching is not timed.
    ObjectCounter counter(m_host.D3D());
    double cpuSeconds = 0.0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < paints; ++i) {
        m_presenter->SetInputFrame(source, 0);
        // Only Paint lies between the two clock reads; SetInputFrame counts towards the total time
        // but not the CPU figure.
        const Clock::time_point before = Clock::now();
        const int32_t result = m_layer->Paint(m_canvas[i % 2].Get());
        cpuSeconds += std::chrono::duration<double>(Clock::now() - before).count();
        if (result < 0) {
            BenchHost::Fail("Paint", result);
            // The timing still holds its initial seconds of -1 here, which callers test for as
            // failure.
            return timing;
        }
    }
    // Waiting inside the timed span makes the total include GPU work still queued when the last
    // Paint returned.
    m_host.WaitForGpu();
    const double totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Averages over the whole run: 80 views and buffers in 40 paints give 2.00 per paint.
    timing.textures = double(ObjectCounter::Textures()) / paints;
    timing.views = double(ObjectCounter::ViewsAndBuffers()) / paints;
    timing.seconds = totalSeconds / paints;
    timing.cpuSeconds = cpuSeconds / paints;
    std::printf("DX11Presenter::Paint into %dx%d, %s, %d paints\n", m_width, m_height, what, paints);
    std::printf("  CPU time in Paint:        %.3f ms per paint\n", 1000.0 * timing.cpuSeconds);
    std::printf("  until the GPU finished:   %.3f ms per paint\n", 1000.0 * timing.seconds);
    std::printf("  GPU objects made:         %.2f textures, %.2f views and buffers per paint\n", timing.textures,
                timing.views);
    // A reference of 0 leaves the ratio out, for callers that compare the timing themselves or
    // have nothing to compare with.
    if (reference > 0.0) std::printf("  against the reference:    %.2f x\n", timing.seconds / reference);
    return timing;
}

}  // namespace OrvaBench
