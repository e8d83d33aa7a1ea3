// Cost of GetCurrentImage (readback, bitmap file, host buffer) of an 8-bit
// canvas at 1280 x 720, 1920 x 1080 and 3840 x 2160, each against the least a
// capture must do, measured in the same run: copying an equal texture into a
// staging texture kept for the purpose, mapping it and one memcpy of its
// pixels into memory kept for the purpose. The very first capture of the
// process (1920 x 1080) is reported on its own, and so is the cost of filling
// a new buffer of the file's size (what a host buffer made for each capture
// costs on top of any copy, as new memory is faulted in page by page).
// Before every timed capture the canvas is cleared to a new colour and the
// GPU drained, so each capture reads a picture of its own and no clear is
// timed; two canvases alternate. Figures are medians after warm-up.
//   bench_capture [captures per size]
#include <d3d11.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ICanvasChain.h"
#include "OrvaResultCodes.h"
#include "bench/BenchHost.h"
#include "bench/BenchReport.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using Clock = std::chrono::steady_clock;

using OrvaBench::BenchHost;

namespace {

constexpr int kWarmUp = 3;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The reference: readback of a texture like the canvas's and one memcpy.
class Readback {
public:
    Readback(ID3D11Device* device, UINT width, UINT height) : m_width(width), m_height(height) {
        device->GetImmediateContext(m_context.GetAddressOf());
        const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_R8G8B8A8_UNORM, width, height, 1, 1,
                                         D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
        const CD3D11_TEXTURE2D_DESC stagingDesc(DXGI_FORMAT_R8G8B8A8_UNORM, width, height, 1, 1, 0,
                                                D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
        m_ready = SUCCEEDED(device->CreateTexture2D(&stagingDesc, nullptr, m_staging.GetAddressOf()));
        for (int i = 0; i < 2 && m_ready; ++i)
            m_ready = SUCCEEDED(device->CreateTexture2D(&desc, nullptr, m_source[i].GetAddressOf())) &&
                      SUCCEEDED(device->CreateRenderTargetView(m_source[i].Get(), nullptr, m_view[i].GetAddressOf()));
        m_pixels.resize(size_t(width) * height * 4);
    }
    bool Ready() const { return m_ready; }

    void Clear(int i, float shade) {
        const float colour[4] = {shade, 0.5f, 1.0f - shade, 1.0f};
        m_context->ClearRenderTargetView(m_view[i % 2].Get(), colour);
    }

    // The first pixel read, 0 when the map failed.
    uint32_t Read(int i) {
        m_context->CopySubresourceRegion(m_staging.Get(), 0, 0, 0, 0, m_source[i % 2].Get(), 0, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        if (FAILED(m_context->Map(m_staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return 0;
        const size_t rowBytes = size_t(m_width) * 4;
        if (mapped.RowPitch == rowBytes) {
            std::memcpy(m_pixels.data(), mapped.pData, rowBytes * m_height);
        } else {
            for (UINT y = 0; y < m_height; ++y)
                std::memcpy(m_pixels.data() + y * rowBytes, static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                            rowBytes);
        }
        m_context->Unmap(m_staging.Get(), 0);
        uint32_t first = 0;
        std::memcpy(&first, m_pixels.data(), 4);
        return first;
    }

private:
    UINT m_width, m_height;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11Texture2D> m_source[2];
    ComPtr<ID3D11RenderTargetView> m_view[2];
    ComPtr<ID3D11Texture2D> m_staging;
    std::vector<uint8_t> m_pixels;
    bool m_ready = false;
};

// 0x00BBGGRR for Clear, changing with i.
uint32_t Colour(int i) { return 0x00204060u + uint32_t(i % 200) * 0x010101u; }

}  // namespace

int main(int argc, char** argv) {
    const int captures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    BenchHost host(640, 360);
    if (!host.Ready()) return 1;
    ComPtr<ICanvasChain> chain;
    int32_t qr = host.Factory()->CreateCanvasChain(host.Device(), nullptr, chain.GetAddressOf());
    if (qr < 0) return BenchHost::Fail("CreateCanvasChain", qr);

    struct Size {
        uint32_t width, height;
    } sizes[] = {{1920, 1080}, {1280, 720}, {3840, 2160}};
    double first = 0.0;
    std::printf("capture of an 8-bit canvas, %d captures per size after %d warm-up, medians\n", captures, kWarmUp);
    for (const Size& size : sizes) {
        ComPtr<ICanvas> canvas[2];
        for (auto& c : canvas) {
            qr = chain->CreateCanvas(size.width, size.height, 0, c.GetAddressOf());
            if (qr != 0) return BenchHost::Fail("CreateCanvas", qr);
        }
        Readback reference(host.D3D(), size.width, size.height);
        if (!reference.Ready()) return BenchHost::Fail("reference textures", ERR_CREATE_RESOURCE);

        std::vector<double> captureTimes, referenceTimes, freshTimes;
        uint32_t bytes = 0;
        for (int i = 0; i < kWarmUp + captures; ++i) {
            canvas[i % 2]->Clear(nullptr, Colour(i));
            host.WaitForGpu();
            const Clock::time_point start = Clock::now();
            ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
            qr = chain->GetCurrentImage(canvas[i % 2].Get(), image.GetAddressOf());
            const double ms = Ms(start);
            if (qr != 0) return BenchHost::Fail("GetCurrentImage", qr);
            bytes = image->GetSize();
            // The file's first pixel (the picture's bottom-left) is the colour cleared, as B, G, R, A.
            const uint8_t* pixel = image->GetData() + 54;
            const uint32_t colour = Colour(i);
            if (pixel[2] != (colour & 0xFF) || pixel[1] != ((colour >> 8) & 0xFF) || pixel[0] != (colour >> 16))
                return BenchHost::Fail("captured picture", ERR_FAILED);
            if (size.width == 1920 && i == 0) first = ms;
            if (i >= kWarmUp) captureTimes.push_back(ms);

            reference.Clear(i, float(i % 200) / 200.0f);
            host.WaitForGpu();
            const Clock::time_point referenceStart = Clock::now();
            const uint32_t read = reference.Read(i);
            const double referenceMs = Ms(referenceStart);
            if (read == 0) return BenchHost::Fail("reference readback", ERR_MAP);
            if (i >= kWarmUp) referenceTimes.push_back(referenceMs);

            const Clock::time_point freshStart = Clock::now();
            {
                const uint8_t* file = image->GetData();
                std::vector<uint8_t> fresh(file, file + bytes);
                if (fresh[bytes / 2] != file[bytes / 2]) return BenchHost::Fail("buffer copy", ERR_FAILED);
            }
            if (i >= kWarmUp) freshTimes.push_back(Ms(freshStart));
        }
        const double capture = Median(captureTimes);
        const double readback = Median(referenceTimes);
        std::printf("  %4ux%-4u GetCurrentImage %8.3f ms, readback + memcpy %8.3f ms (%.2f x), %u bytes\n", size.width,
                    size.height, capture, readback, capture / readback, bytes);
        std::printf("            a new %u-byte buffer filled by memcpy: %8.3f ms\n", bytes, Median(freshTimes));
        char figure[64];
        std::snprintf(figure, sizeof(figure), "capture GetCurrentImage %ux%u", size.width, size.height);
        OrvaBench::ReportFigure(figure, capture, "ms", "readback + one memcpy", readback, 1.5);
        if (size.width == 1920) {
            std::printf("  first GetCurrentImage of the process (1920x1080): %8.3f ms (%.2f x the steady readback)\n",
                        first, first / readback);
            OrvaBench::ReportFigure("capture first GetCurrentImage 1920x1080", first, "ms", "readback + one memcpy",
                                    readback, 0.0);
        }
    }
    return 0;
}
