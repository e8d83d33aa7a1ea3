/*
 * Converts a picture between HDR10 and SDR, or blends its line pairs, by drawing it into another
 * frame through PresenterDevice. Each pass fetches both textures, checks their formats, makes a
 * view of the target and draws a quad over it. Pixel programs are loaded on first use and kept, as
 * is the half-height intermediate of InverseTelecine, until ReleaseDeviceObjects. PresenterDevice
 * must therefore have its device and shared programs before a pass runs.
 */
#include "present/PresenterPasses.h"

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"

ORVA_SOURCE_FILE(L"DX11Presenter");

namespace OrvaMediaAPI::Impl {

namespace {

constexpr const wchar_t* kHdrAndSdrTransformation = L"OrvaMediaAPI::Impl::DX11Presenter::HdrAndSdrTransformation";
constexpr const wchar_t* kInverseTelecine = L"OrvaMediaAPI::Impl::DX11Presenter::InverseTelecine";
constexpr const wchar_t* kLoadSDRtoHDRPixelShader = L"OrvaMediaAPI::Impl::DX11Presenter::LoadSDRtoHDRPixelShader";
constexpr const wchar_t* kLoadHdrToSdrPixelShader = L"OrvaMediaAPI::Impl::DX11Presenter::LoadHdrToSdrPixelShader";
constexpr const wchar_t* kLoadInverseTelecinePixelShader =
    L"OrvaMediaAPI::Impl::DX11Presenter::LoadInverseTelecinePixelShader";

constexpr DXGI_FORMAT kSdrFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
// A picture counts as HDR10 by this texture format alone; no colour space is looked at.
constexpr DXGI_FORMAT kHdr10Format = DXGI_FORMAT_R10G10B10A2_UNORM;

// Both textures of a pass, or ERR_FAILED after the pass's message.
bool TexturesOf(IImageFrame* source, IImageFrame* target, ComPtr<ID3D11Texture2D>* sourceTexture,
                ComPtr<ID3D11Texture2D>* targetTexture, const LoggerHolder& logger, const wchar_t* function) {
    int32_t qr = 0;
    *sourceTexture = TextureOf(source, &qr);
    // The target is asked only once the source has given its texture, so the code logged below
    // belongs to the call that failed.
    if (*sourceTexture) *targetTexture = TextureOf(target, &qr);
    if (*sourceTexture && *targetTexture) return true;
    ORVA_LOG(logger, LOG_ERROR, function) << Format(L"IImageFrame::GetBuffer failed: qr = %d", qr);
    return false;
}


}  // namespace

// The programs and the intermediate belong to the device they were made on, and later calls reuse
// them without checking. This must run before the passes are used with another device.
void PresenterPasses::ReleaseDeviceObjects() { m_gpu = DeviceObjects(); }

int32_t PresenterPasses::HdrAndSdrTransformation(IImageFrame* source, IImageFrame* target) {
    ComPtr<ID3D11Texture2D> sourceTexture, targetTexture;
    if (!TexturesOf(source, target, &sourceTexture, &targetTexture, m_logger, kHdrAndSdrTransformation)) {
        return ERR_FAILED;
    }
    D3D11_TEXTURE2D_DESC sourceDesc = {}, targetDesc = {};
    sourceTexture->GetDesc(&sourceDesc);
    targetTexture->GetDesc(&targetDesc);

    ID3D11PixelShader* program = nullptr;
    // The source format picks the direction and the target must be of the other kind. Equal
    // formats are refused, so callers ask for this pass only when a conversion is needed. The
    // check precedes the load, so a wrong pair loads no program.
    if (sourceDesc.Format == kHdr10Format) {
        if (targetDesc.Format != kSdrFormat) return ERR_INVALID_ARGUMENT;
        if (!m_gpu.hdrToSdrPS) {
            const int32_t qr = LoadHdrToSdrPixelShader();
            if (qr < 0) return qr;
        }
        program = m_gpu.hdrToSdrPS.Get();
    } else {
        if (sourceDesc.Format != kSdrFormat || targetDesc.Format != kHdr10Format) return ERR_INVALID_ARGUMENT;
        if (!m_gpu.sdrToHdrPS) {
            const int32_t qr = LoadSDRtoHDRPixelShader();
            if (qr < 0) return qr;
        }
        program = m_gpu.sdrToHdrPS.Get();
    }

    ComPtr<ID3D11RenderTargetView> view;
    HRESULT hr = QuadDrawer::CreateTargetView(m_device.Device(), targetTexture.Get(), targetDesc.Format, &view);
    // Without a view the target stays unwritten: the pass has failed.
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kHdrAndSdrTransformation,
                                      L"CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;
    // The source's size serves as destination, target size and viewport alike. The target frame
    // must be as large as the source: in a larger one, only the top-left part would be written.
    const SIZE size = source->GetSize();
    const RECT whole{0, 0, size.cx, size.cy};
    return m_device.Draw(sourceTexture.Get(), kPlainTexCoords, view.Get(), whole, size, size, program, false,
                         kHdrAndSdrTransformation);
}

int32_t PresenterPasses::InverseTelecine(IImageFrame* source, IImageFrame* target) {
    if (!m_gpu.inverseTelecinePS) {
        const int32_t qr = LoadInverseTelecinePixelShader();
        if (qr < 0) return qr;
    }
    ComPtr<ID3D11Texture2D> sourceTexture, targetTexture;
    if (!TexturesOf(source, target, &sourceTexture, &targetTexture, m_logger, kInverseTelecine)) return ERR_FAILED;
    D3D11_TEXTURE2D_DESC sourceDesc = {}, targetDesc = {};
    sourceTexture->GetDesc(&sourceDesc);
    targetTexture->GetDesc(&targetDesc);
    // The lines are blended in the picture's own format, 8-bit or HDR10;
    // converting for the canvas comes after.
    const DXGI_FORMAT format = sourceDesc.Format;
    if ((format != kSdrFormat && format != kHdr10Format) || targetDesc.Format != format) return ERR_INVALID_ARGUMENT;

    // The intermediate must exist before anything is drawn: without it the
    // target would be stretched from nothing. It is kept while the size stays.
    const SIZE half{static_cast<LONG>(sourceDesc.Width), static_cast<LONG>(sourceDesc.Height / 2)};
    int32_t qr = m_device.PrepareTargetFrame(half, &m_gpu.intermediate, format);
    if (qr < 0) return qr;
    ComPtr<ID3D11Texture2D> intermediateTexture = TextureOf(m_gpu.intermediate.Get(), &qr);
    if (!intermediateTexture) {
        ORVA_LOG(m_logger, LOG_ERROR, kInverseTelecine) << Format(L"IImageFrame::GetBuffer failed: qr = %d", qr);
        return ERR_FAILED;
    }

    // Pass 1: a viewport twice the intermediate's height, so each output row
    // samples halfway between a pair of source rows.
    ComPtr<ID3D11RenderTargetView> view;
    HRESULT hr = QuadDrawer::CreateTargetView(m_device.Device(), intermediateTexture.Get(), format, &view);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kInverseTelecine,
                                      L"CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;
    // The viewport keeps the full source height, so with 1080 source rows only the upper 540 rows
    // of the quad land in the intermediate. Row 10 gets v = 10.5 / 1080, and the last row stays
    // just below 0.5. The viewport and the inverse-telecine program therefore depend on each other
    // and have to be changed together.
    const SIZE size = source->GetSize();
    qr = m_device.Draw(sourceTexture.Get(), kPlainTexCoords, view.Get(), RECT{0, 0, size.cx, size.cy}, size, size,
                       m_gpu.inverseTelecinePS.Get(), false);
    // Stopping here leaves the target untouched, since only the second pass writes to it.
    if (qr < 0) return qr;

    // Pass 2: the half-height picture stretched back over the target.
    hr = QuadDrawer::CreateTargetView(m_device.Device(), targetTexture.Get(), format, &view);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kInverseTelecine,
                                      L"CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;
    // This size comes from the target, not the source, so the stretch covers the whole target even
    // if the two differ. The null program selects the plain texture program, which leaves the
    // blending to pass 1.
    const SIZE targetSize = target->GetSize();
    return m_device.Draw(intermediateTexture.Get(), kPlainTexCoords, view.Get(),
                         RECT{0, 0, targetSize.cx, targetSize.cy}, targetSize, targetSize, nullptr, false);
}

// Each of the three loaders passes its own function name, source file and line, so a failure
// report tells which program could not be made. The passes call them only while the matching
// pointer is null.
int32_t PresenterPasses::LoadSDRtoHDRPixelShader() {
    return LoadReportedPixelProgram(m_device.Device(), Programs::Sdr2HdrPS, &m_gpu.sdrToHdrPS, m_logger, kOrvaSourceFile,
                                    __LINE__, kLoadSDRtoHDRPixelShader);
}

int32_t PresenterPasses::LoadHdrToSdrPixelShader() {
    return LoadReportedPixelProgram(m_device.Device(), Programs::Hdr2SdrPS, &m_gpu.hdrToSdrPS, m_logger, kOrvaSourceFile,
                                    __LINE__, kLoadHdrToSdrPixelShader);
}

// Unlike the HDR/SDR loaders, this one runs before the formats are checked, so a load failure is
// returned ahead of ERR_INVALID_ARGUMENT.
int32_t PresenterPasses::LoadInverseTelecinePixelShader() {
    return LoadReportedPixelProgram(m_device.Device(), Programs::InverseTelecinePS, &m_gpu.inverseTelecinePS, m_logger, kOrvaSourceFile,
                                    __LINE__, kLoadInverseTelecinePixelShader);
}

}  // namespace OrvaMediaAPI::Impl
