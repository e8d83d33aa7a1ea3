/*
 * Holds the Direct3D device with its immediate context and draws textured quads for the
 * presenter's passes. Attach comes first, then CreateDeviceResources, whose programs and blend
 * state Draw binds. A pass typically gets its target from PrepareTargetFrame, makes a view of it
 * and hands that to Draw, which builds a vertex buffer and a source view for that one quad.
 * Results below zero are failures.
 */
#include "present/PresenterDevice.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"
#include "image/DX11ImageFrame.h"

ORVA_SOURCE_FILE(L"DX11Presenter");

namespace OrvaMediaAPI::Impl {

namespace {

// Messages carry the presenter's method names, so a log line naming DX11Presenter may come from
// this class.
constexpr const wchar_t* kCreateDeviceResources = L"OrvaMediaAPI::Impl::DX11Presenter::CreateDeviceResources";
constexpr const wchar_t* kPrepareTargetFrame = L"OrvaMediaAPI::Impl::DX11Presenter::PrepareTargetFrame";
constexpr const wchar_t* kPaint = L"OrvaMediaAPI::Impl::DX11Presenter::Paint";
constexpr const wchar_t* kDraw = L"OrvaMediaAPI::Impl::DX11Presenter::Draw";

}  // namespace

// Programs and blend state are left as they are, so a change of device needs ReleaseDeviceObjects
// before and CreateDeviceResources after. A null device leaves the context null too.
void PresenterDevice::Attach(ComPtr<ID3D11Device> device) {
    m_gpu.device = std::move(device);
    m_gpu.context.Reset();
    if (m_gpu.device) m_gpu.device->GetImmediateContext(m_gpu.context.GetAddressOf());
}

void PresenterDevice::ReleaseDeviceObjects() { m_gpu = DeviceObjects(); }

int32_t PresenterDevice::CreateDeviceResources() {
    const int32_t qr = LoadQuadPrograms(m_gpu.device.Get(), Programs::TextureMapPS, &m_gpu.textureMapVS,
                                        &m_gpu.inputLayout, &m_gpu.textureMapPS, m_logger, kOrvaSourceFile, __LINE__,
                                        kCreateDeviceResources);
    if (qr < 0) return qr;

    // Reached only once the programs have loaded; a failure above leaves the former blend state in
    // place.
    m_gpu.blendState.Reset();
    HRESULT hr = QuadDrawer::CreateAlphaBlendState(m_gpu.device.Get(), &m_gpu.blendState);
    return ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kCreateDeviceResources,
                      L"CreateBlendState failed: hr = 0x%.8X");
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
        // The device is not compared, so owners must empty their slots when the device changes, or
        // a frame of the old one would be kept.
        if (desc.Width == static_cast<UINT>(size.cx) && desc.Height == static_cast<UINT>(size.cy) &&
            desc.Format == format) {
            return 0;
        }
        // Emptied before the new texture is made: if creation fails, the slot is null rather than
        // holding a frame of the wrong size. The local reference also ends with this block, so it
        // does not keep the old texture alive during the allocation.
        slot->Reset();
    }

    // One mip level and one slice. Both bind flags are needed because a pass draws into the frame
    // and a later one samples it.
    const CD3D11_TEXTURE2D_DESC desc(format, static_cast<UINT>(size.cx), static_cast<UINT>(size.cy), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = m_gpu.device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_STAGE_RESOURCES, m_logger, kPrepareTargetFrame,
                                      L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X"))
        return qr;
    return DX11ImageFrame::CreateInstance(texture.Get(), m_gpu.device.Get(), size.cx, size.cy, slot->GetAddressOf());
}

// Clip space runs from -1 to 1 with y pointing up, hence the reversed vertical terms. Rows 60 to
// 1140 of a 1200-row target become 0.9 and -0.9. The target size must not be zero, as its halves
// are divisors.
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
    if (sourceDevice.Get() != m_gpu.device.Get()) return 0;

    // The quad is placed by targetSize, while the viewport is set from viewportSize; neither is
    // checked against the size of the target's texture.
    const Quad quad = PlacedQuad(coords, dest, targetSize);
    ComPtr<ID3D11Buffer> vertices;
    HRESULT hr = QuadDrawer::CreateVertexBuffer(m_gpu.device.Get(), quad, &vertices);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, logAs, L"CreateBuffer failed: hr = 0x%.8X"))
        return qr;

    ComPtr<ID3D11ShaderResourceView> view;
    hr = QuadDrawer::CreateSourceView(m_gpu.device.Get(), source, &view);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, logAs,
                                      L"CreateShaderResourceView failed: hr = 0x%.8X"))
        return qr;

    // The pass takes raw pointers, so the local vertex buffer and view must outlive the draw
    // below.
    QuadPass pass = QuadDrawer::Pass({m_gpu.textureMapVS.Get(), m_gpu.inputLayout.Get(), vertices.Get()},
                                     pixelShader ? pixelShader : m_gpu.textureMapPS.Get(), view.GetAddressOfConst(),
                                     target, static_cast<float>(viewportSize.cx), static_cast<float>(viewportSize.cy));
    pass.constants = constants;
    pass.blend = blend ? m_gpu.blendState.Get() : nullptr;
    // An immediate context must not be used by two threads at once, so binding and drawing happen
    // under one lock. The objects above are made through the device, which Direct3D 11 allows from
    // several threads.
    MultithreadLock lock(m_gpu.context.Get());
    QuadDrawer::Draw(m_gpu.context.Get(), pass);
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
