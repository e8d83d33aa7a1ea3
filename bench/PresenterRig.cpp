#include "bench/PresenterRig.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/PresentationContext.h"

namespace OrvaBench {

using namespace OrvaMediaAPI;
using Clock = std::chrono::steady_clock;

PresenterRig::PresenterRig(BenchHost& host) : m_host(host) {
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
    qr = m_chain->CreateCanvas(1920, 1080, 0, m_canvas.GetAddressOf());
    if (qr < 0) BenchHost::Fail("CreateCanvas", qr);
}

ComPtr<OrvaPlayer::Host::ImageFrameSource> PresenterRig::Source(int width, int height, ComPtr<IImageFrame>* frame) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ComPtr<IImageFrame> image;
    const int32_t qr = m_images->CreateImageWithBits(pixels.data(), width, height, width * 4, true, image.GetAddressOf());
    if (qr < 0) {
        BenchHost::Fail("CreateImageWithBits", qr);
        return nullptr;
    }
    if (frame) *frame = image;
    return ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(image.Get()));
}

double PresenterRig::TimePaints(OrvaPlayer::Host::ImageFrameSource* source, int paints, const char* what,
                                double reference) {
    m_presenter->SetInputFrame(source, 0);
    m_layer->Paint(m_canvas.Get());  // warm up: first use builds the frames, the passes and the stages
    m_host.WaitForGpu();
    double cpuSeconds = 0.0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < paints; ++i) {
        m_presenter->SetInputFrame(source, 0);
        const Clock::time_point before = Clock::now();
        const int32_t result = m_layer->Paint(m_canvas.Get());
        cpuSeconds += std::chrono::duration<double>(Clock::now() - before).count();
        if (result < 0) {
            BenchHost::Fail("Paint", result);
            return -1.0;
        }
    }
    m_host.WaitForGpu();
    const double totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("DX11Presenter::Paint into 1920x1080, %s, %d paints\n", what, paints);
    std::printf("  CPU time in Paint:        %.3f ms per paint\n", 1000.0 * cpuSeconds / paints);
    std::printf("  until the GPU finished:   %.3f ms per paint\n", 1000.0 * totalSeconds / paints);
    if (reference > 0.0) std::printf("  against the plain paint:  %.2f x\n", totalSeconds / reference);
    return totalSeconds;
}

}  // namespace OrvaBench
