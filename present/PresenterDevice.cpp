#include "present/PresenterDevice.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"
#include "image/DX11ImageFrame.h"

ORVA_SOURCE_FILE(L"DX11Presenter");

namespace OrvaMediaAPI::Impl {

namespace {

constexpr const wchar_t* kCreateDeviceResources = L"OrvaMediaAPI::Impl::DX11Presenter::CreateDeviceResources";
constexpr const wchar_t* kPrepareTargetFrame = L"OrvaMediaAPI::Impl::DX11Presenter::PrepareTargetFrame";
constexpr const wchar_t* kPaint = L"OrvaMediaAPI::Impl::DX11Presenter::Paint";
constexpr const wchar_t* kDraw = L"OrvaMediaAPI::Impl::DX11Presenter::Draw";

}  // namespace

void PresenterDevice::Attach(ComPtr<ID3D11Device> device) {
    m_spDevice = std::move(device);
    m_spContext.Reset();
    if (m_spDevice) m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
}

void PresenterDevice::Release() {
    m_spBlendState.Reset();
    m_spTextureMapPS.Reset();
    m_spTextureMapVS.Reset();
    m_spInputLayout.Reset();
    m_spContext.Reset();
    m_spDevice.Reset();
}

int32_t PresenterDevice::CreateDeviceResources() {
    const int32_t qr = LoadQuadPrograms(m_spDevice.Get(), Programs::TextureMapPS, &m_spTextureMapVS, &m_spInputLayout,
                                        &m_spTextureMapPS, m_logger, kOrvaSourceFile, __LINE__, kCreateDeviceResources);
    if (qr < 0) return qr;

    m_spBlendState.Reset();
    HRESULT hr = QuadDrawer::CreateAlphaBlendState(m_spDevice.Get(), &m_spBlendState);
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kCreateDeviceResources)
            << Format(L"CreateBlendState failed: hr = 0x%.8X", static_cast<unsigned int>(hr));
        return ERR_CREATE_RESOURCE;
    }
    return 0;
}

int32_t PresenterDevice::PrepareFrameForPaint(SIZE size, ComPtr<IImageFrame>* slot, DXGI_FORMAT format) const {
    const int32_t qr = PrepareTargetFrame(size, slot, format);
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "PrepareTargetFrame failed: qr = " << qr;
    return qr;
}

int32_t PresenterDevice::PrepareTargetFrame(SIZE size, ComPtr<IImageFrame>* slot, DXGI_FORMAT format) const {
    if (*slot) {
        int32_t qr = 0;
        ComPtr<ID3D11Texture2D> held = TextureOf(slot->Get(), &qr);
        ORVA_GUARD(held != nullptr, kPrepareTargetFrame);
        D3D11_TEXTURE2D_DESC desc = {};
        held->GetDesc(&desc);
        if (desc.Width == static_cast<UINT>(size.cx) && desc.Height == static_cast<UINT>(size.cy) &&
            desc.Format == format) {
            return 0;
        }
        slot->Reset();
    }

    const CD3D11_TEXTURE2D_DESC desc(format, static_cast<UINT>(size.cx), static_cast<UINT>(size.cy), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = m_spDevice->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kPrepareTargetFrame)
            << Format(L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X", static_cast<unsigned int>(hr));
        return ERR_STAGE_RESOURCES;
    }
    return DX11ImageFrame::CreateInstance(texture.Get(), m_spDevice.Get(), size.cx, size.cy, slot->GetAddressOf());
}

Quad PresenterDevice::PlacedQuad(const TexCoordSet& coords, const RECT& dest, SIZE targetSize) {
    const float hw = static_cast<float>(targetSize.cx * 0.5);
    const float hh = static_cast<float>(targetSize.cy * 0.5);
    const float left = dest.left / hw - 1.0f;
    const float right = dest.right / hw - 1.0f;
    const float top = 1.0f - dest.top / hh;
    const float bottom = 1.0f - dest.bottom / hh;
    return Quad{{
        {left, top, 0.0f, coords[0].u, coords[0].v},
        {right, top, 0.0f, coords[1].u, coords[1].v},
        {left, bottom, 0.0f, coords[2].u, coords[2].v},
        {right, bottom, 0.0f, coords[3].u, coords[3].v},
    }};
}

int32_t PresenterDevice::Draw(ID3D11Texture2D* source, const TexCoordSet& coords, ID3D11RenderTargetView* target,
                              const RECT& dest, SIZE targetSize, SIZE viewportSize, ID3D11PixelShader* pixelShader,
                              bool blend, const wchar_t* function, ID3D11Buffer* constants) const {
    const wchar_t* logAs = function ? function : kDraw;
    ComPtr<ID3D11Device> sourceDevice;
    source->GetDevice(sourceDevice.GetAddressOf());
    if (sourceDevice.Get() != m_spDevice.Get()) return 0;

    const Quad quad = PlacedQuad(coords, dest, targetSize);
    ComPtr<ID3D11Buffer> vertices;
    HRESULT hr = QuadDrawer::CreateVertexBuffer(m_spDevice.Get(), quad, &vertices);
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, logAs) << Format(L"CreateBuffer failed: hr = 0x%.8X", static_cast<unsigned int>(hr));
        return ERR_CREATE_RESOURCE;
    }

    ComPtr<ID3D11ShaderResourceView> view;
    hr = QuadDrawer::CreateSourceView(m_spDevice.Get(), source, &view);
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, logAs)
            << Format(L"CreateShaderResourceView failed: hr = 0x%.8X", static_cast<unsigned int>(hr));
        return ERR_CREATE_RESOURCE;
    }

    QuadPass pass;
    pass.layout = m_spInputLayout.Get();
    pass.vertexShader = m_spTextureMapVS.Get();
    pass.pixelShader = pixelShader ? pixelShader : m_spTextureMapPS.Get();
    pass.vertices = vertices.Get();
    pass.views = view.GetAddressOfConst();
    pass.viewCount = 1;
    pass.constants = constants;
    pass.target = target;
    pass.viewport = QuadDrawer::Viewport(static_cast<float>(viewportSize.cx), static_cast<float>(viewportSize.cy));
    pass.blend = blend ? m_spBlendState.Get() : nullptr;
    MultithreadLock lock(m_spContext.Get());
    QuadDrawer::Draw(m_spContext.Get(), pass);
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
