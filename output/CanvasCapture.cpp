/*
 * Turns a canvas texture into a bitmap file held in a host buffer. Capture sends an HDR10 texture
 * through ToneMappedCopy, where HDRtoSDR draws it into a new 8-bit texture; other formats go
 * straight to the encoder, which accepts or refuses them. The factory then makes the host's buffer
 * from the encoded bytes. The programs in m_gpu are loaded by the first HDR10 capture and reused
 * without comparing devices, so ReleaseDeviceObjects has to run before a capture on another
 * device.
 */
#include "output/CanvasCapture.h"

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"
#include "frame/QuadDrawer.h"
#include "image/DX11ImageFrame.h"
#include "output/CanvasFormats.h"

// Capture is part of the canvas chain: its messages name the chain.
ORVA_SOURCE_FILE(L"DX11CanvasChain");

namespace OrvaMediaAPI::Impl {

namespace {

constexpr const wchar_t* kGetCurrentImage = L"OrvaMediaAPI::Impl::DX11CanvasChain::GetCurrentImage";
constexpr const wchar_t* kHDRtoSDR = L"OrvaMediaAPI::Impl::DX11CanvasChain::HDRtoSDR";
constexpr const wchar_t* kLoadVertexShader = L"OrvaMediaAPI::Impl::DX11CanvasChain::LoadVertexShader";
constexpr const wchar_t* kLoadHDRtoSDRPixelShader = L"OrvaMediaAPI::Impl::DX11CanvasChain::LoadHDRtoSDRPixelShader";

}  // namespace

// The canvas chain calls this on device loss and in its destructor. The emptied pointers are what
// make the next HDR10 capture load the programs again.
void CanvasCapture::ReleaseDeviceObjects() {
    m_gpu = DeviceObjects();
    m_encoder.ReleaseDeviceObjects();
}

// `texture` must not be null; the chain checks that first. `*image` is written on success alone
// and without releasing an earlier value, so it has to come in null.
int32_t CanvasCapture::Capture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                               OrvaPlayer::Common::IMemoryBufferFactory* factory,
                               OrvaPlayer::Common::IMemoryBuffer** image) {
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);

    // Starts as a second reference to the canvas's own texture and is replaced by the tone-mapped
    // copy for HDR10, so the encoder call below serves both cases.
    ComPtr<ID3D11Texture2D> encoded = texture;
    if (desc.Format == kHdr10CanvasFormat) {
        const int32_t result = ToneMappedCopy(device, context, texture, &encoded);
        if (result < 0) return result;
    }

    HRESULT hr = m_encoder.EncodeTexture(device, context, encoded.Get());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_FAILED, m_logger, kGetCurrentImage,
                                      L"D3DXSaveSurfaceToFileInMemory failed: hr = 0x%.8X\r\n"))
        return qr;
    if (!m_encoder.Data() || m_encoder.Size() == 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kGetCurrentImage) << "ID3DXBuffer invalid!!";
        return ERR_FAILED;
    }
    if (!factory) {
        // The host library gave no factory at construction.
        ORVA_LOG(m_logger, LOG_ERROR, kGetCurrentImage) << "No memory buffer factory.";
        return ERR_NOT_INITIALIZED;
    }
    ComPtr<OrvaPlayer::Common::IMemoryBuffer> buffer;
    const int32_t result = factory->CreateBufferWithData(m_encoder.Data(), m_encoder.Size(), buffer.GetAddressOf());
    // Any non-zero result counts as failure here, whereas the steps above and below test for
    // negative ones.
    if (result != 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kGetCurrentImage)
            << Format(L"CreateBufferWithData failed: hr = 0x%.8X\r\n", static_cast<uint32_t>(result));
        return result;
    }
    *image = buffer.Detach();
    return 0;
}

int32_t CanvasCapture::ToneMappedCopy(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                                      ComPtr<ID3D11Texture2D>* copy) {
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    // Same pixel size as the source, one mip level and one slice. It must be bindable as a render
    // target, because HDRtoSDR draws into it.
    const CD3D11_TEXTURE2D_DESC sdrDesc(kSdrCanvasFormat, desc.Width, desc.Height, 1, 1, kCanvasBindFlags);
    ComPtr<ID3D11Texture2D> sdrTexture;
    HRESULT hr = device->CreateTexture2D(&sdrDesc, nullptr, sdrTexture.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kGetCurrentImage,
                                      L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X"))
        return qr;
    const int32_t width = static_cast<int32_t>(desc.Width);
    const int32_t height = static_cast<int32_t>(desc.Height);
    ComPtr<IImageFrame> hdrFrame;
    ComPtr<IImageFrame> sdrFrame;
    // HDRtoSDR works on image frames, so both textures are wrapped. Each step runs only if the one
    // before succeeded; the frames go at return, while `copy` keeps the new texture alive.
    int32_t result = DX11ImageFrame::CreateInstance(texture, device, width, height, hdrFrame.GetAddressOf());
    if (result >= 0)
        result = DX11ImageFrame::CreateInstance(sdrTexture.Get(), device, width, height, sdrFrame.GetAddressOf());
    if (result >= 0) result = HDRtoSDR(device, context, hdrFrame.Get(), sdrFrame.Get());
    if (result < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kGetCurrentImage) << "HDR to SDR failed.";
        // The failing step's own code is replaced: a format mismatch or a failed shader load
        // reaches the caller as ERR_FAILED.
        return ERR_FAILED;
    }
    *copy = sdrTexture;
    return 0;
}

int32_t CanvasCapture::HDRtoSDR(ID3D11Device* device, ID3D11DeviceContext* context, IImageFrame* source,
                                IImageFrame* target) {
    // If either program is missing both are loaded. The input layout needs no test of its own,
    // since LoadVertexShader fills it together with the vertex shader.
    if (!m_gpu.vertexShader || !m_gpu.hdr2SdrShader) {
        int32_t result = LoadHDRtoSDRPixelShader(device);
        if (result < 0) return result;
        result = LoadVertexShader(device);
        if (result < 0) return result;
    }

    ComPtr<ID3D11Texture2D> sourceTexture;
    ComPtr<ID3D11Texture2D> targetTexture;
    int32_t result = source->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(sourceTexture.GetAddressOf()));
    if (result >= 0)
        result = target->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(targetTexture.GetAddressOf()));
    // The pointers are tested as well as the result, because they are dereferenced next.
    if (result < 0 || !sourceTexture || !targetTexture) {
        ORVA_LOG(m_logger, LOG_ERROR, kHDRtoSDR)
            << Format(L"IImageFrame::GetBuffer failed: qr = 0x%.8X", static_cast<uint32_t>(result));
        return ERR_FAILED;
    }

    D3D11_TEXTURE2D_DESC sourceDesc = {};
    D3D11_TEXTURE2D_DESC targetDesc = {};
    sourceTexture->GetDesc(&sourceDesc);
    targetTexture->GetDesc(&targetDesc);
    // Fixes the direction: R10G10B10A2 into R8G8B8A8. Frames passed the wrong way round are
    // refused before anything is drawn.
    if (sourceDesc.Format != kHdr10CanvasFormat || targetDesc.Format != kSdrCanvasFormat) return ERR_INVALID_ARGUMENT;

    // A missing view would leave the target untouched and the capture black,
    // so both views are checked.
    ComPtr<ID3D11RenderTargetView> targetView;
    HRESULT hr = QuadDrawer::CreateTargetView(device, targetTexture.Get(), kSdrCanvasFormat, &targetView);
    if (FAILED(hr) || !targetView) {
        ORVA_LOG(m_logger, LOG_ERROR, kHDRtoSDR)
            << L"ID3D11Device::CreateRenderTargetView failed: hr = " << HresultText(hr);
        return ERR_CREATE_RESOURCE;
    }

    // The source's size is used for the pass into the target; ToneMappedCopy makes both equally
    // large, so the picture is neither cropped nor scaled.
    const SIZE size = source->GetSize();
    ComPtr<ID3D11Buffer> vertices;
    hr = QuadDrawer::CreateVertexBuffer(device, QuadDrawer::FullQuad(), &vertices);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kHDRtoSDR,
                                      L"ID3D11Device::CreateBuffer failed: hr = 0x%.8X"))
        return qr;

    // Swap-chain buffers are render targets only and cannot be sampled: such
    // a source is sampled from a copy, or the on-screen HDR10 frame could not
    // be captured.
    ComPtr<ID3D11Texture2D> sampled = sourceTexture;
    // Canvases from CreateCanvas carry the shader-resource flag and are sampled directly; the
    // chain's back buffers are made for render-target output and take this branch.
    if (!(sourceDesc.BindFlags & D3D11_BIND_SHADER_RESOURCE)) {
        const CD3D11_TEXTURE2D_DESC copyDesc(sourceDesc.Format, sourceDesc.Width, sourceDesc.Height, 1, 1,
                                             D3D11_BIND_SHADER_RESOURCE);
        // Drops the reference `sampled` had to the source before storing the new texture;
        // sourceTexture still holds its own, which the copy below reads.
        hr = device->CreateTexture2D(&copyDesc, nullptr, sampled.ReleaseAndGetAddressOf());
        if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kHDRtoSDR,
                                          L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X"))
            return qr;
    }

    ComPtr<ID3D11ShaderResourceView> sourceView;
    hr = QuadDrawer::CreateSourceView(device, sampled.Get(), &sourceView);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kHDRtoSDR,
                                      L"ID3D11Device::CreateShaderResourceView failed: hr = 0x%.8X"))
        return qr;

    // Built from raw pointers: the ComPtrs in this function keep the vertices and views alive
    // until Draw has run.
    const QuadPass pass = QuadDrawer::Pass({m_gpu.vertexShader.Get(), m_gpu.inputLayout.Get(), vertices.Get()},
                                           m_gpu.hdr2SdrShader.Get(), sourceView.GetAddressOfConst(), targetView.Get(),
                                           static_cast<float>(size.cx), static_cast<float>(size.cy));
    {
        // Creating resources above needs the device, which is free-threaded; the immediate context
        // is not. One lock spans copy and draw, so another thread taking the same lock cannot put
        // its commands between them.
        MultithreadLock lock(context);
        // The pointers differ exactly when a separate texture was made above. It has no content
        // until this copy, which must come before the draw that samples it.
        if (sampled != sourceTexture)
            context->CopySubresourceRegion(sampled.Get(), 0, 0, 0, 0, sourceTexture.Get(), 0, nullptr);
        QuadDrawer::Draw(context, pass);
    }
    return 0;
}

// One call fills both the shader and its input layout in m_gpu. Only the layout's message is set
// here; other failures are reported with what ProgramFailureReport starts with.
int32_t CanvasCapture::LoadVertexShader(ID3D11Device* device) {
    ProgramFailureReport report;
    report.inputLayout = L"CreateInputLayout failed hr =%d";
    return ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kLoadVertexShader,
                                LoadVertexProgram(device, &m_gpu.vertexShader, &m_gpu.inputLayout), report);
}

// Stores straight into the member that HDRtoSDR tests, so after a success later captures skip the
// load.
int32_t CanvasCapture::LoadHDRtoSDRPixelShader(ID3D11Device* device) {
    return LoadReportedPixelProgram(device, Programs::Hdr2SdrPS, &m_gpu.hdr2SdrShader, m_logger, kOrvaSourceFile, __LINE__,
                                    kLoadHDRtoSDRPixelShader);
}

}  // namespace OrvaMediaAPI::Impl
