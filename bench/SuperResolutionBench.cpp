// Cost of the super-resolution stage doubling a 1920 x 1080 picture into
// 3840 x 2160, against one plain copy draw of the 3840 x 2160 output in the
// same run. The stage is driven as the presenter drives it (Init once, then
// Process per paint); two sources and two targets alternate so that no run
// repeats or overwrites the one before it, and the clock stops once one
// pixel of each target has been read back (llvmpipe runs the draws only
// then). Stage and copy take turns over several rounds, so that a change of
// the machine's load reaches both; the figures are the rounds' medians.
//   bench_super_resolution [runs per round] [rounds]
#include <d3d11.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchHost.h"
#include "bench/BenchReport.h"
#include "bench/CopyDraw.h"
#include "effects/Resolution.h"
#include "frame/LoggerHolder.h"
#include "frame/MultithreadLock.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using Clock = std::chrono::steady_clock;
using OrvaBench::BenchHost;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

ComPtr<ID3D11Texture2D> Picture(ID3D11Device* device, int width, int height, uint32_t seed, bool initialised) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t((i + seed) * 2654435761u >> 8);
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, UINT(width), UINT(height), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    const D3D11_SUBRESOURCE_DATA data = {pixels.data(), UINT(width * 4), 0};
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(device->CreateTexture2D(&desc, initialised ? &data : nullptr, texture.GetAddressOf()))) return nullptr;
    return texture;
}

// One pixel of each target read back: every draw into them has run.
void Drain(ID3D11Device* device, ID3D11DeviceContext* context, ComPtr<ID3D11Texture2D>* targets, int count) {
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, 1, 1, 0, D3D11_USAGE_STAGING,
                                     D3D11_CPU_ACCESS_READ);
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()))) return;
    Impl::MultithreadLock lock(context);
    for (int i = 0; i < count; ++i) {
        const D3D11_BOX box = {0, 0, 0, 1, 1, 1};
        context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, targets[i].Get(), 0, &box);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        if (SUCCEEDED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) context->Unmap(staging.Get(), 0);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 8, 1);
    const int rounds = std::max(argc > 2 ? std::atoi(argv[2]) : 5, 1);

    BenchHost host(320, 240);
    if (!host.Ready()) return 1;
    ID3D11Device* device = host.D3D();
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.GetAddressOf());

    Impl::Resolution stage{Impl::LoggerHolder()};
    const int32_t qr = stage.Init(device, kWidth, kHeight);
    if (qr < 0) return BenchHost::Fail("Resolution::Init", qr);
    ComPtr<ID3D11Texture2D> sources[2] = {Picture(device, kWidth, kHeight, 1, true),
                                          Picture(device, kWidth, kHeight, 7, true)};
    ComPtr<ID3D11Texture2D> targets[2] = {Picture(device, 2 * kWidth, 2 * kHeight, 0, false),
                                          Picture(device, 2 * kWidth, 2 * kHeight, 0, false)};
    if (!sources[0] || !sources[1] || !targets[0] || !targets[1]) return BenchHost::Fail("CreateTexture2D", -1);

    OrvaBench::CopyDraw copy(device, 2 * kWidth, 2 * kHeight);
    if (!copy.Ready()) return 1;

    std::vector<double> stageTimes, copyTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 2; ++i) stage.Process(sources[i].Get(), targets[i].Get());
        Drain(device, context.Get(), targets, 2);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < runs; ++i) stage.Process(sources[i % 2].Get(), targets[i % 2].Get());
        Drain(device, context.Get(), targets, 2);
        stageTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs);
        copyTimes.push_back(1000.0 * copy.SecondsPerDraw(runs));
        ratios.push_back(stageTimes.back() / copyTimes.back());
    }
    const double stageMs = Median(stageTimes), copyMs = Median(copyTimes);

    std::printf("super-resolution 1920x1080 -> 3840x2160: %.2f ms per picture, copy draw 3840x2160: %.2f ms "
                "(%.2fx; the rounds' own ratios: median %.2fx, from %.2fx to %.2fx)\n",
                stageMs, copyMs, stageMs / copyMs, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    OrvaBench::ReportFigure("super-resolution 1920x1080 to 3840x2160 (the stage)", stageMs, "ms",
                            "copy draw 3840x2160", copyMs, 4.0);
    return 0;
}
