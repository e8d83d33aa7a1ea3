/*
 * Measures the levels of the picture drawn into the analysis texture and turns them into the
 * shader constants that stretch it. Initialize loads the pixel program and makes the constant
 * buffer, CreateBeAnalyzedTexture makes the drawn-into texture and its CPU-readable twin, and
 * Process refuses to run until both have succeeded. Process then copies, maps, analyses, writes
 * the constants and binds them. m_levels carries the result from one frame to the next: it seeds
 * the analysis and is replaced once the new constants are in the buffer.
 */
#include "effects/DX11AutoEnhance.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/ConstantBuffers.h"
#include "frame/QuadDrawer.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"

ORVA_SOURCE_FILE(L"DX11AutoEnhance");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kInitialize = L"OrvaMediaAPI::Impl::DX11AutoEnhance::Initialize";
constexpr const wchar_t* kCreateBeAnalyzedTexture = L"OrvaMediaAPI::Impl::DX11AutoEnhance::CreateBeAnalyzedTexture";
constexpr const wchar_t* kProcess = L"OrvaMediaAPI::Impl::DX11AutoEnhance::Process";

// Shared by both textures and the render target view. CopyResource in Process needs its two
// textures to match in size and to have compatible formats, so they must change together.
constexpr DXGI_FORMAT kAnalysisFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
}  // namespace

DX11AutoEnhance::DX11AutoEnhance(LoggerHolder logger) : m_logger(std::move(logger)) {}

DX11AutoEnhance::~DX11AutoEnhance() { ReleaseDeviceObjects(); }

int32_t DX11AutoEnhance::Initialize(ID3D11Device* device) {
    if (!device) return ERR_NO_DEVICE;
    // The program, buffer and textures of an earlier device cannot be used
    // on this one.
    if (device != m_gpu.device.Get()) {
        ReleaseDeviceObjects();
        m_gpu.device = device;
        // The release above left the context pointer empty, so writing through GetAddressOf
        // overwrites no held reference.
        m_gpu.device->GetImmediateContext(m_gpu.context.GetAddressOf());
    }
    // Still set only when the device is the same one, because ReleaseDeviceObjects clears it.
    // After a failed attempt it is false, so the next call with that device tries the program and
    // the buffer again.
    if (m_initialized) return 0;

    ProgramFailureReport report;
    report.pixelShader = L"CreatePixelShader failed hr =%d";
    const int32_t programs =
        ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kInitialize,
                             LoadPixelProgram(m_gpu.device.Get(), Programs::AutoEnhance, &m_gpu.pixelShader), report);
    if (programs < 0) return programs;

    if (const int32_t qr = ORVA_CHECK(CreateConstantBuffer(m_gpu.device.Get(), sizeof(AutoEnhanceConstants), &m_gpu.constantBuffer),
                                      ERR_CREATE_RESOURCE, m_logger, kInitialize, L"Create ConstantBuffer failed hr =%d"))
        return qr;
    m_initialized = true;
    return 0;
}

int32_t DX11AutoEnhance::CreateBeAnalyzedTexture() {
    // Without a device there is nothing to make the textures on.
    if (!m_gpu.device) return ERR_NO_DEVICE;
    HRESULT hr = S_OK;
    // Either texture is made only when missing, so a call after a partial failure completes the
    // pair and a call with both present creates nothing.
    if (!m_gpu.analysisTexture) {
        const CD3D11_TEXTURE2D_DESC desc(kAnalysisFormat, kAnalysisSize, kAnalysisSize, 1, 1,
                                         D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        ComPtr<ID3D11Texture2D> texture;
        hr = m_gpu.device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
        if (SUCCEEDED(hr)) {
            ComPtr<ID3D11RenderTargetView> view;
            // A texture without its view could never be drawn into: keep
            // neither, so the next frame tries again.
            if (const int32_t qr = ORVA_CHECK(QuadDrawer::CreateTargetView(m_gpu.device.Get(), texture.Get(), kAnalysisFormat, &view),
                                              ERR_CREATE_RESOURCE, m_logger, kCreateBeAnalyzedTexture,
                                              L"CreateRenderTargetView failed: hr = 0x%.8X"))
                return qr;
            m_gpu.analysisTexture = std::move(texture);
            m_gpu.analysisView = std::move(view);
        }
    }
    if (SUCCEEDED(hr) && !m_gpu.readbackTexture) {
        // A staging texture takes no bind flags and cannot be drawn into. It exists because the
        // CPU cannot map the default-usage analysis texture.
        const CD3D11_TEXTURE2D_DESC desc(kAnalysisFormat, kAnalysisSize, kAnalysisSize, 1, 1, 0, D3D11_USAGE_STAGING,
                                         D3D11_CPU_ACCESS_READ);
        hr = m_gpu.device->CreateTexture2D(&desc, nullptr, m_gpu.readbackTexture.GetAddressOf());
    }
    // hr is still S_OK when both textures already existed. Otherwise it holds the first failure,
    // since the readback texture is not attempted after the analysis texture failed.
    return ORVA_CHECK(hr, TextureCreateResult, m_logger, kCreateBeAnalyzedTexture,
                      L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X");
}

int32_t DX11AutoEnhance::Process() {
    if (!m_gpu.analysisTexture || !m_gpu.readbackTexture || !m_initialized) return ERR_NOT_INITIALIZED;
    // Held until return, so the copy, the mapping, the constant write and the binding share one
    // hold of the context.
    MultithreadLock lock(m_gpu.context.Get());

    m_gpu.context->CopyResource(m_gpu.readbackTexture.Get(), m_gpu.analysisTexture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Mapping for read without the do-not-wait flag blocks until the GPU has finished the copy
    // above. On failure m_levels and the constant buffer keep the previous frame's values.
    if (const int32_t qr = ORVA_CHECK(m_gpu.context->Map(m_gpu.readbackTexture.Get(), 0, D3D11_MAP_READ, 0, &mapped), ERR_MAP,
                                      m_logger, kProcess, L"ID3D11DeviceContext::Map failed: hr = %d"))
        return qr;
    const int32_t width = m_analysisRect.right - m_analysisRect.left;
    const int32_t height = m_analysisRect.bottom - m_analysisRect.top;
    // Rows are stepped by the pitch the mapping reports.
    LevelAnalysis::Levels levels = m_levels;
    // Works on a copy of m_levels, so a failed constant write further down leaves the stored
    // levels as they were.
    m_analysis.Analyse(static_cast<const uint8_t*>(mapped.pData), width, height, mapped.RowPitch, &levels);
    // mapped.pData is invalid after this, and the texture has to be unmapped before the next
    // frame's CopyResource may write to it.
    m_gpu.context->Unmap(m_gpu.readbackTexture.Get(), 0);
    // Without animation the wipe position from the analysis is replaced by 1, the value a finished
    // switch-on wipe has.
    if (!m_animate) levels.split = 1.0f;

    AutoEnhanceConstants constants = {};
    // Scales 0..255 levels to 0..1: black 51 becomes 0.2 and white 204 becomes 0.8. The divisor is
    // a double, so integer levels are not truncated to 0.
    constants.const_left = static_cast<float>(levels.black / 255.0);
    constants.const_right = static_cast<float>(levels.white / 255.0);
    constants.const_animal = levels.split;
    if (const int32_t qr = ORVA_CHECK(WriteConstantBuffer(m_gpu.context.Get(), m_gpu.constantBuffer.Get(), &constants, sizeof(constants)),
                                      ERR_MAP, m_logger, kProcess, L"ID3D11DeviceContext::Map failed: hr = %d"))
        return qr;
    // Stored after the write succeeded, so Split, BlackLevel and WhiteLevel report what the
    // constant buffer holds.
    m_levels = levels;
    ID3D11Buffer* buffer = m_gpu.constantBuffer.Get();
    m_gpu.context->PSSetConstantBuffers(0, 1, &buffer);
    return 0;
}

void DX11AutoEnhance::ReleaseDeviceObjects() {
    // Cleared together with the objects, so Process returns ERR_NOT_INITIALIZED until the program,
    // the buffer and the textures exist again.
    m_initialized = false;
    m_gpu = DeviceObjects();
}

}  // namespace OrvaMediaAPI::Impl
