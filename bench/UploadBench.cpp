// Cost of getting 1920 x 1080 pictures from memory onto the GPU, each against
// a memcpy of the same bytes in the same run:
//   - CreateImageWithBits of one B8G8R8A8 frame (the image factory, through
//     the module's export);
//   - Update on one dynamic frame kept for every frame;
//   - the planar painter's upload of a YUV420P frame (three planes mapped
//     with discard, drawn into a 1 x 1 target so the draw costs nothing);
//   - the whole ConvertToImageFrame of that frame (new image, upload,
//     full-frame draw), and the GPU objects it makes per steady frame.
// Every timed frame ends when the GPU has used the picture: one pixel of it
// is drawn into a 1 x 1 target and read back (llvmpipe defers the upload until
// something samples it). Two sources alternate, so no frame repeats the work
// of the one before; warm-up frames are not counted; figures are medians.
//   bench_upload [frames]
#include <d3d11.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "IImageFactory.h"
#include "IVideoFrameProcesser.h"
#include "OrvaResultCodes.h"
#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "bench/ObjectCounter.h"
#include "convert/YUV420PPaint.h"
#include "frame/MultithreadLock.h"
#include "frame/ProgramFailureReport.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "image/DX11ImageFrame.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using Clock = std::chrono::steady_clock;

using OrvaBench::BenchHost;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;
constexpr int kWarmUp = 40;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Milliseconds of `frames` runs of step(f) after the warm-up, median; with
// `part`, of the milliseconds each step stores there instead of the whole
// step. A step returning false ends the benchmark.
double TimeFrames(int frames, const std::function<bool(int)>& step, bool* ok, const double* part = nullptr) {
    std::vector<double> times;
    for (int f = 0; f < kWarmUp + frames && *ok; ++f) {
        const Clock::time_point start = Clock::now();
        *ok = step(f);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (f >= kWarmUp) times.push_back(part ? *part : ms);
    }
    return Median(times);
}

// Draws the centre of a texture into a 1 x 1 target and reads that pixel
// back: the GPU has then had to take the whole texture in.
class GpuProbe {
public:
    explicit GpuProbe(ID3D11Device* device) : m_device(device) {
        device->GetImmediateContext(m_context.GetAddressOf());
        Impl::LoggerHolder logger;
        m_ready = Impl::LoadQuadPrograms(device, Impl::Programs::TextureMapPS, &m_vertexShader, &m_layout,
                                         &m_pixelShader, logger, L"UploadBench", __LINE__, L"GpuProbe") >= 0;
        const CD3D11_TEXTURE2D_DESC targetDesc(DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, 1, 1, D3D11_BIND_RENDER_TARGET);
        const CD3D11_TEXTURE2D_DESC readDesc(DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, 1, 1, 0, D3D11_USAGE_STAGING,
                                             D3D11_CPU_ACCESS_READ);
        m_ready = m_ready && SUCCEEDED(device->CreateTexture2D(&targetDesc, nullptr, m_target.GetAddressOf())) &&
                  SUCCEEDED(device->CreateTexture2D(&readDesc, nullptr, m_read.GetAddressOf())) &&
                  SUCCEEDED(Impl::QuadDrawer::CreateTargetView(device, m_target.Get(), DXGI_FORMAT_B8G8R8A8_UNORM,
                                                               &m_targetView)) &&
                  SUCCEEDED(Impl::QuadDrawer::CreateVertexBuffer(device, Impl::QuadDrawer::FullQuad(), &m_quad));
    }

    bool Ready() const { return m_ready; }
    ID3D11RenderTargetView* Target() const { return m_targetView.Get(); }

    // The drawn pixel, 0 when anything failed.
    uint32_t Touch(ID3D11Texture2D* texture) {
        if (texture != m_viewed.Get()) {
            m_view = nullptr;
            m_viewed = texture;
            if (FAILED(Impl::QuadDrawer::CreateSourceView(m_device, texture, &m_view))) return 0;
        }
        const Impl::QuadPass pass =
            Impl::QuadDrawer::Pass({m_vertexShader.Get(), m_layout.Get(), m_quad.Get()}, m_pixelShader.Get(),
                                   m_view.GetAddressOfConst(), m_targetView.Get(), 1.0f, 1.0f);
        Impl::MultithreadLock lock(m_context.Get());
        Impl::QuadDrawer::Draw(m_context.Get(), pass);
        return ReadTarget();
    }

    // The 1 x 1 target's pixel, once the GPU has drawn it.
    uint32_t ReadTarget() {
        Impl::MultithreadLock lock(m_context.Get());
        m_context->CopyResource(m_read.Get(), m_target.Get());
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        if (FAILED(m_context->Map(m_read.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return 0;
        uint32_t value = 0;
        std::memcpy(&value, mapped.pData, 4);
        m_context->Unmap(m_read.Get(), 0);
        return value;
    }

private:
    ID3D11Device* m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11VertexShader> m_vertexShader;
    ComPtr<ID3D11InputLayout> m_layout;
    ComPtr<ID3D11PixelShader> m_pixelShader;
    ComPtr<ID3D11Texture2D> m_target;
    ComPtr<ID3D11Texture2D> m_read;
    ComPtr<ID3D11RenderTargetView> m_targetView;
    ComPtr<ID3D11Buffer> m_quad;
    ComPtr<ID3D11Texture2D> m_viewed;
    ComPtr<ID3D11ShaderResourceView> m_view;
    bool m_ready = false;
};

// memcpy of `bytes` from the sources in turn into `targets` in turn (more
// than the cache holds when there are several, as the memory a discard hands
// out is not in the cache either), median milliseconds.
double CopyMs(int frames, const std::vector<const uint8_t*>& sources, size_t bytes,
              std::vector<std::vector<uint8_t>>& targets) {
    bool ok = true;
    return TimeFrames(frames,
                      [&](int f) {
                          std::memcpy(targets[f % targets.size()].data(), sources[f % sources.size()], bytes);
                          return true;
                      },
                      &ok);
}

void Print(const char* what, double ms, double referenceMs, const char* reference) {
    std::printf("  %-46s %8.3f ms  (%.2f x %s)\n", what, ms, ms / referenceMs, reference);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    GpuProbe probe(host.D3D());
    if (!probe.Ready()) return BenchHost::Fail("GpuProbe", ERR_CREATE_RESOURCE);
    bool ok = true;

    // Two B8G8R8A8 sources of one colour each, so the probed pixel tells
    // which one the GPU holds.
    const uint32_t colours[2] = {0xFF204060u, 0xFF6080A0u};
    std::vector<std::vector<uint32_t>> bgra(2, std::vector<uint32_t>(size_t(kWidth) * kHeight));
    for (int i = 0; i < 2; ++i) std::fill(bgra[i].begin(), bgra[i].end(), colours[i]);
    const std::vector<const uint8_t*> bgraSources = {reinterpret_cast<const uint8_t*>(bgra[0].data()),
                                                     reinterpret_cast<const uint8_t*>(bgra[1].data())};
    std::vector<std::vector<uint8_t>> hot(1, std::vector<uint8_t>(kFrameBytes, 1));
    std::vector<std::vector<uint8_t>> cold(4, std::vector<uint8_t>(kFrameBytes, 1));
    const double hotCopy = CopyMs(frames, bgraSources, kFrameBytes, hot);
    const double copy = CopyMs(frames, bgraSources, kFrameBytes, cold);

    // CreateImageWithBits, the last two pictures kept alive as a player keeps
    // the one on screen while the next arrives.
    ComPtr<IImageFactory> factory;
    int32_t qr = host.Factory()->CreateImageFactory(host.Device(), nullptr, factory.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateImageFactory", qr);
    ComPtr<IImageFrame> kept[2];
    double callMs = 0.0;
    const double create = TimeFrames(
        frames,
        [&](int f) {
            ComPtr<IImageFrame>& slot = kept[f % 2];
            slot = nullptr;
            qr = factory->CreateImageWithBits(bgraSources[f % 2], kWidth, kHeight, kWidth * 4, true,
                                              slot.GetAddressOf());
            if (qr < 0) return BenchHost::Fail("CreateImageWithBits", qr) == 0;
            int32_t result = 0;
            ComPtr<ID3D11Texture2D> texture = Impl::TextureOf(slot.Get(), &result);
            return texture && probe.Touch(texture.Get()) == colours[f % 2];
        },
        &ok);
    if (!ok) return BenchHost::Fail("CreateImageWithBits picture", ERR_FAILED);
    // The call alone, the GPU drained before it: what the host's thread
    // spends; the rest of the figure above is the platform's copy into the
    // picture when it is first used.
    const double createCall = TimeFrames(
        frames,
        [&](int f) {
            ComPtr<IImageFrame>& slot = kept[f % 2];
            slot = nullptr;
            host.WaitForGpu();
            const Clock::time_point start = Clock::now();
            qr = factory->CreateImageWithBits(bgraSources[f % 2], kWidth, kHeight, kWidth * 4, true,
                                              slot.GetAddressOf());
            callMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            return qr >= 0;
        },
        &ok, &callMs);
    if (!ok) return BenchHost::Fail("CreateImageWithBits", qr);
    kept[0] = kept[1] = nullptr;

    // Update on one dynamic frame.
    const CD3D11_TEXTURE2D_DESC dynamicDesc(DXGI_FORMAT_B8G8R8A8_UNORM, kWidth, kHeight, 1, 1,
                                            D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
    ComPtr<ID3D11Texture2D> dynamicTexture;
    if (FAILED(host.D3D()->CreateTexture2D(&dynamicDesc, nullptr, dynamicTexture.GetAddressOf())))
        return BenchHost::Fail("CreateTexture2D", ERR_CREATE_RESOURCE);
    ComPtr<IImageFrame> dynamicFrame;
    qr = Impl::DX11ImageFrame::CreateInstance(dynamicTexture.Get(), host.D3D(), kWidth, kHeight,
                                              dynamicFrame.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("DX11ImageFrame", qr);
    const double update = TimeFrames(
        frames,
        [&](int f) {
            qr = dynamicFrame->Update(bgraSources[f % 2], kWidth, kHeight, kWidth * 4, true, nullptr, 0);
            if (qr < 0) return BenchHost::Fail("Update", qr) == 0;
            return probe.Touch(dynamicTexture.Get()) == colours[f % 2];
        },
        &ok);
    if (!ok) return BenchHost::Fail("Update picture", ERR_FAILED);
    const double updateCall = TimeFrames(
        frames,
        [&](int f) {
            probe.Touch(dynamicTexture.Get());
            const Clock::time_point start = Clock::now();
            qr = dynamicFrame->Update(bgraSources[f % 2], kWidth, kHeight, kWidth * 4, true, nullptr, 0);
            callMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            return qr >= 0;
        },
        &ok, &callMs);
    if (!ok) return BenchHost::Fail("Update", qr);

    // The probe's own cost: a texture the GPU already holds.
    const double probeOnly = TimeFrames(frames, [&](int) { return probe.Touch(dynamicTexture.Get()) != 0; }, &ok);

    // YUV420P: two frames of one colour each, planes packed tightly.
    ComPtr<HostVideoFrame> yuv[2];
    size_t planeBytes = 0;
    for (int i = 0; i < 2; ++i) {
        yuv[i] = ComPtr<HostVideoFrame>::Attach(
            HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, kWidth, kHeight, kWidth));
        for (int p = 0; p < 3; ++p) std::memset(yuv[i]->Plane(p), p == 0 ? 60 + 100 * i : 128, yuv[i]->PlaneBytes(p));
    }
    for (int p = 0; p < 3; ++p) planeBytes += yuv[0]->PlaneBytes(p);
    // The reference copies the same three planes.
    std::vector<std::vector<uint8_t>> planarHot(1, std::vector<uint8_t>(planeBytes, 1));
    std::vector<std::vector<uint8_t>> planarCold(4, std::vector<uint8_t>(planeBytes, 1));
    auto copyPlanes = [&](std::vector<std::vector<uint8_t>>& targets) {
        return TimeFrames(frames,
                          [&](int f) {
                              uint8_t* target = targets[f % targets.size()].data();
                              for (int p = 0; p < 3; ++p) {
                                  std::memcpy(target, yuv[f % 2]->Plane(p), yuv[f % 2]->PlaneBytes(p));
                                  target += yuv[f % 2]->PlaneBytes(p);
                              }
                              return true;
                          },
                          &ok);
    };
    const double planarHotCopy = copyPlanes(planarHot);
    const double planarCopy = copyPlanes(planarCold);

    ComPtr<ID3D11DeviceContext> context;
    host.D3D()->GetImmediateContext(context.GetAddressOf());
    Impl::LoggerHolder logger;
    qr = 0;
    Impl::YUV420PPaint painter(host.D3D(), kWidth, kHeight, 8, logger, &qr);
    if (qr < 0) return BenchHost::Fail("YUV420PPaint", qr);
    Impl::PlanarSource planes[2];
    for (int i = 0; i < 2; ++i) {
        AVFrame* record = nullptr;
        yuv[i]->GetAVFrame(&record);
        planes[i] = Impl::PlanarSourceOf(*record);
    }
    uint32_t drawn[2] = {};
    const double planar = TimeFrames(
        frames,
        [&](int f) {
            {
                Impl::MultithreadLock lock(context.Get());
                qr = painter.DrawImage(planes[f % 2], probe.Target());
            }
            if (qr < 0) return BenchHost::Fail("DrawImage", qr) == 0;
            const uint32_t pixel = probe.ReadTarget();
            // The two frames must come out different, each the same every time.
            if (f < 2) drawn[f] = pixel;
            return pixel == drawn[f % 2] && (f < 1 || drawn[0] != drawn[1]);
        },
        &ok);
    if (!ok) return BenchHost::Fail("planar picture", ERR_FAILED);

    // The whole conversion through the module.
    ComPtr<IVideoFrameProcesser> processer;
    qr = host.Factory()->CreateVideoFrameProcesser(host.Device(), nullptr, processer.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateVideoFrameProcesser", qr);
    ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(
        HostMediaType::Create(MEDIASUBTYPE_YV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2, kWidth, kHeight));
    qr = processer->SetSourceMediaType(type.Get());
    if (qr < 0) return BenchHost::Fail("SetSourceMediaType", qr);
    const double convert = TimeFrames(
        frames,
        [&](int f) {
            ComPtr<IImageFrame>& slot = kept[f % 2];
            slot = nullptr;
            qr = processer->ConvertToImageFrame(yuv[f % 2].Get(), slot.GetAddressOf());
            if (qr < 0) return BenchHost::Fail("ConvertToImageFrame", qr) == 0;
            int32_t result = 0;
            ComPtr<ID3D11Texture2D> texture = Impl::TextureOf(slot.Get(), &result);
            return texture && probe.Touch(texture.Get()) != 0;
        },
        &ok);
    if (!ok) return BenchHost::Fail("converted picture", ERR_FAILED);
    // Textures, views and buffers made per steady conversion (the probe's
    // view of each new picture is not counted).
    double convertMade = 0.0;
    for (int f = 0; f < frames; ++f) {
        ComPtr<IImageFrame>& slot = kept[f % 2];
        slot = nullptr;
        OrvaBench::ObjectCounter counter(host.D3D());
        qr = processer->ConvertToImageFrame(yuv[f % 2].Get(), slot.GetAddressOf());
        convertMade += OrvaBench::ObjectCounter::Textures() + OrvaBench::ObjectCounter::ViewsAndBuffers();
        if (qr < 0) return BenchHost::Fail("ConvertToImageFrame", qr);
        int32_t result = 0;
        ComPtr<ID3D11Texture2D> texture = Impl::TextureOf(slot.Get(), &result);
        if (!texture || probe.Touch(texture.Get()) == 0) return BenchHost::Fail("converted picture", ERR_FAILED);
    }
    convertMade /= frames;

    std::printf("upload %dx%d, %d frames after %d warm-up frames, medians\n", kWidth, kHeight, frames, kWarmUp);
    std::printf("  memcpy of %zu bytes, cached target:     %8.3f ms\n", kFrameBytes, hotCopy);
    std::printf("  memcpy of %zu bytes, 4 targets in turn: %8.3f ms (the reference)\n", kFrameBytes, copy);
    Print("CreateImageWithBits until the GPU has it", create, copy, "memcpy");
    Print("  of which the call", createCall, copy, "memcpy");
    Print("Update of a dynamic frame until the GPU has it", update, copy, "memcpy");
    Print("  of which the call", updateCall, copy, "memcpy");
    std::printf("  the one-pixel draw and read alone:             %8.3f ms\n", probeOnly);
    std::printf("  memcpy of the %zu plane bytes, cached target:     %8.3f ms\n", planeBytes, planarHotCopy);
    std::printf("  memcpy of the %zu plane bytes, 4 targets in turn: %8.3f ms (the reference)\n", planeBytes,
                planarCopy);
    Print("YUV420P painter upload until the GPU has it", planar, planarCopy, "plane memcpy");
    Print("YUV420P ConvertToImageFrame until drawn", convert, planarCopy, "plane memcpy");
    std::printf("  GPU objects made per ConvertToImageFrame:     %8.2f\n", convertMade);

    OrvaBench::ReportFigure("upload CreateImageWithBits 1920x1080 BGRA", create, "ms", "memcpy 8294400 bytes", copy,
                            2.0);
    OrvaBench::ReportFigure("upload Update dynamic frame 1920x1080 BGRA", update, "ms", "memcpy 8294400 bytes", copy,
                            2.0);
    OrvaBench::ReportFigure("upload CreateImageWithBits call alone 1920x1080 BGRA", createCall, "ms",
                            "memcpy 8294400 bytes", copy, 0.0);
    OrvaBench::ReportFigure("upload Update call alone 1920x1080 BGRA", updateCall, "ms", "memcpy 8294400 bytes", copy,
                            0.0);
    OrvaBench::ReportFigure("upload YUV420P planes 1920x1080", planar, "ms", "memcpy of the plane bytes", planarCopy,
                            2.0);
    OrvaBench::ReportFigure("ConvertToImageFrame YUV420P 1920x1080", convert, "ms", "memcpy of the plane bytes",
                            planarCopy, 3.0);
    OrvaBench::ReportFigure("GPU objects made per steady ConvertToImageFrame YUV420P 1920x1080", convertMade,
                            "objects", "none", 0.0, 0.0);
    return 0;
}
