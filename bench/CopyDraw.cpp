/*
 * Measures what one full-frame textured draw costs, as a yardstick for other passes. The
 * constructor builds everything a draw needs: the programs, a quad, a patterned source texture and
 * two render targets. SecondsPerDraw then queues draws that switch between the targets and reads a
 * pixel back from each to learn when the GPU is done. Draws and readback share the immediate
 * context, and both hold its lock while they use it.
 */
#include "bench/CopyDraw.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "frame/LoggerHolder.h"
#include "frame/MultithreadLock.h"
#include "frame/ProgramFailureReport.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"

namespace OrvaBench {

using namespace OrvaMediaAPI::Impl;
using Clock = std::chrono::steady_clock;

// m_ready is set only on the last line, so each early return leaves the object not ready.
CopyDraw::CopyDraw(ID3D11Device* device, int width, int height) : m_device(device), m_width(width), m_height(height) {
    m_device->GetImmediateContext(m_context.GetAddressOf());
    LoggerHolder logger;
    if (LoadQuadPrograms(m_device.Get(), Programs::TextureMapPS, &m_vertexShader, &m_layout, &m_pixelShader, logger,
                         L"CopyDraw", __LINE__, L"CopyDraw") < 0 ||
        FAILED(QuadDrawer::CreateVertexBuffer(m_device.Get(), QuadDrawer::FullQuad(), &m_vertices))) {
        std::fprintf(stderr, "CopyDraw: the copy programs could not be made\n");
        return;
    }
    std::vector<uint32_t> pixels(size_t(width) * height);
    // Opaque pixels with scattered colour bits: i = 0 gives 0xFF000000 and i = 1 gives 0xFF9E3779.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, UINT(width), UINT(height), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    // Rows are tightly packed, 7680 bytes at a width of 1920. CreateTexture2D copies them, so the
    // vector may go once it returns.
    const D3D11_SUBRESOURCE_DATA data = {pixels.data(), UINT(width * 4), 0};
    ComPtr<ID3D11Texture2D> source;
    if (FAILED(m_device->CreateTexture2D(&desc, &data, source.GetAddressOf())) ||
        FAILED(QuadDrawer::CreateSourceView(m_device.Get(), source.Get(), &m_source))) {
        std::fprintf(stderr, "CopyDraw: no %dx%d source\n", width, height);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        if (FAILED(m_device->CreateTexture2D(&desc, nullptr, m_targets[i].GetAddressOf())) ||
            FAILED(QuadDrawer::CreateTargetView(m_device.Get(), m_targets[i].Get(), desc.Format, &m_views[i]))) {
            std::fprintf(stderr, "CopyDraw: no %dx%d target\n", width, height);
            return;
        }
    }
    m_ready = true;
}

// `target` indexes m_views and must be 0 or 1.
void CopyDraw::Draw(int target) {
    const QuadPass pass = QuadDrawer::Pass({m_vertexShader.Get(), m_layout.Get(), m_vertices.Get()}, m_pixelShader.Get(),
                                           m_source.GetAddressOfConst(), m_views[target].Get(), float(m_width),
                                           float(m_height));
    MultithreadLock lock(m_context.Get());
    QuadDrawer::Draw(m_context.Get(), pass);
}

// A staging read of one pixel of each target: it cannot be answered before
// every draw into it has run.
void CopyDraw::Drain() {
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, 1, 1, 0, D3D11_USAGE_STAGING,
                                     D3D11_CPU_ACCESS_READ);
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(m_device->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()))) return;
    MultithreadLock lock(m_context.Get());
    for (const auto& target : m_targets) {
        // The right and bottom edges are exclusive, so this box is the single top-left pixel.
        const D3D11_BOX box = {0, 0, 0, 1, 1, 1};
        m_context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, target.Get(), 0, &box);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // Map without the do-not-wait flag blocks until the copy has finished. Unmapping at once
        // frees the texture for the next target's copy.
        if (SUCCEEDED(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) m_context->Unmap(staging.Get(), 0);
    }
}

// `draws` must be at least 1, as the total is divided by it. The first drain empties the queue, so
// the warm-up draws are not timed.
double CopyDraw::SecondsPerDraw(int draws) {
    Draw(0);
    Draw(1);
    Drain();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < draws; ++i) Draw(i % 2);
    Drain();
    return std::chrono::duration<double>(Clock::now() - start).count() / draws;
}

}  // namespace OrvaBench
