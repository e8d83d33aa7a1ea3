/*
 * Blends a source frame over a target frame, mapping a source rectangle onto a target rectangle.
 * For a target in the 10-bit HDR format the source is first converted into an overlay of its own
 * size, and that overlay is blended instead. Programs, blend state and overlay are made when first
 * needed and kept in m_gpu; a device loss drops them and later calls build them again. AlphaBlend
 * and both device events take m_lock, and the helpers they call rely on that and do not lock it
 * themselves.
 */
#include "effects/DX11ImageCompositor.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"
#include "frame/QuadDrawer.h"
#include "frame/SlotBoundary.h"
#include "image/DX11ImageFrame.h"

ORVA_SOURCE_FILE(L"DX11ImageCompositor");

namespace OrvaMediaAPI::Impl {

namespace {

constexpr const wchar_t* kCreateInstance = L"OrvaMediaAPI::Impl::DX11ImageCompositor::CreateInstance";
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11ImageCompositor::DX11ImageCompositor";
constexpr const wchar_t* kAlphaBlend = L"OrvaMediaAPI::Impl::DX11ImageCompositor::AlphaBlend";
constexpr const wchar_t* kSDRtoHDR = L"OrvaMediaAPI::Impl::DX11ImageCompositor::SDRtoHDR";
constexpr const wchar_t* kLoadTextureMapShader = L"OrvaMediaAPI::Impl::DX11ImageCompositor::LoadTextureMapShader";
constexpr const wchar_t* kLoadSDRtoHDRPixelShader =
    L"OrvaMediaAPI::Impl::DX11ImageCompositor::LoadSDRtoHDRPixelShader";
constexpr const wchar_t* kOnDeviceReset = L"OrvaMediaAPI::Impl::DX11ImageCompositor::OnDeviceReset";

// The one source format SDRtoHDR accepts.
constexpr DXGI_FORMAT kSdrFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
// A target texture in this format is what sends AlphaBlend through the HDR conversion.
constexpr DXGI_FORMAT kHdr10Format = DXGI_FORMAT_R10G10B10A2_UNORM;
// The converted overlay keeps its alpha at full precision: in HDR10's own
// format it would have two bits, and soft subtitle edges would blend in
// four steps.
constexpr DXGI_FORMAT kHdrOverlayFormat = DXGI_FORMAT_R16G16B16A16_UNORM;

}  // namespace

int32_t DX11ImageCompositor::CreateInstance(LoggerHolder logger, IVideoDevice* device, IImageCompositor** compositor) {
    ORVA_GUARD(compositor != nullptr && *compositor == nullptr, kCreateInstance);
    return ConstructInstance<DX11ImageCompositor>(compositor, std::move(logger), device);
}

DX11ImageCompositor::DX11ImageCompositor(LoggerHolder logger, IVideoDevice* device, int32_t* result)
    : m_logger(std::move(logger)) {
    // Checked before the pointer is stored or asked for anything. No program is loaded during
    // construction; the first AlphaBlend does that.
    ORVA_GUARD(device != nullptr && device->GetDeviceType() == VIDEO_DEVICE_TYPE_D3D11, kConstructor);
    m_spVideoDevice = device;
    const int32_t qr = m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device,
                                                   reinterpret_cast<void**>(m_gpu.device.GetAddressOf()));
    ORVA_GUARD(m_gpu.device != nullptr, kConstructor);
    // A negative code that still came with a device does not stop construction here: it is logged
    // and handed on through result.
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << "Get D3DDevice failed: qr = " << qr;
    m_gpu.device->GetImmediateContext(m_spContext.GetAddressOf());
    ORVA_GUARD(m_spContext != nullptr, kConstructor);
    *result = qr;
}

// Lets go of what was made on the device first, then the context, the device and last the video
// device that supplied it.
DX11ImageCompositor::~DX11ImageCompositor() {
    m_gpu.hdrOverlay.Reset();
    m_gpu.blendState.Reset();
    m_gpu.sdrToHdrPS.Reset();
    m_gpu.textureMapPS.Reset();
    m_gpu.inputLayout.Reset();
    m_gpu.textureMapVS.Reset();
    m_spContext.Reset();
    m_gpu.device.Reset();
    m_spVideoDevice.Reset();
}

void* DX11ImageCompositor::FindInterface(REFIID iid) {
    // Both ids get the same pointer, which keeps the object's COM identity stable; other ids get
    // null.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IImageCompositor)) {
        return static_cast<IImageCompositor*>(this);
    }
    return nullptr;
}

// Waits for a running AlphaBlend. The context lies outside m_gpu and is replaced at the reset;
// until then the device check in _AlphaBlend keeps it from being used.
void DX11ImageCompositor::OnDeviceLost() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_gpu = DeviceObjects();
}

// The slots that log or make device objects run inside the slot boundary.
void DX11ImageCompositor::OnDeviceReset() {
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceReset).RunWithoutResult([&] { _OnDeviceReset(); });
}

void DX11ImageCompositor::_OnDeviceReset() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Emptied first because GetAddressOf writes over the pointer without releasing what it holds.
    // The context below needs the same.
    m_gpu.device.Reset();
    m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device, reinterpret_cast<void**>(m_gpu.device.GetAddressOf()));
    ORVA_GUARD(m_gpu.device != nullptr, kOnDeviceReset);
    m_spContext.Reset();
    m_gpu.device->GetImmediateContext(m_spContext.GetAddressOf());
    // Both are empty after a loss. A failed load is only logged, because _AlphaBlend finds the
    // programs missing and tries again.
    if (!m_gpu.textureMapVS || !m_gpu.textureMapPS) {
        const int32_t qr = LoadTextureMapShader();
        if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kOnDeviceReset) << Format(L"LoadTextureMapShader failed: qr = %d", qr);
    }
}

// The lock is not needed against the host (which keeps AlphaBlend and the
// device events apart) but keeps a call that races a device loss from
// drawing with objects being released.
int32_t DX11ImageCompositor::AlphaBlend(IImageFrame* source, const RECT* sourceRect, IImageFrame* target,
                                        const RECT* targetRect) {
    return ORVA_SLOT_BOUNDARY(m_logger, kAlphaBlend).Run([&] {
        return _AlphaBlend(source, sourceRect, target, targetRect);
    });
}

// Checks the frames and the device, converts the source if the target is HDR, then draws one
// blended quad. Each failure returns before that final draw, so the target is not written.
int32_t DX11ImageCompositor::_AlphaBlend(IImageFrame* source, const RECT* sourceRect, IImageFrame* target,
                                         const RECT* targetRect) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!source || !target) {
        ORVA_LOG(m_logger, LOG_ERROR, kAlphaBlend) << "No source or target frame.";
        return ERR_INVALID_ARGUMENT;
    }
    // Between a device loss and the reset there is nothing to draw with.
    if (!m_gpu.device) {
        ORVA_LOG(m_logger, LOG_ERROR, kAlphaBlend) << "No D3D device.";
        return ERR_NO_DEVICE;
    }
    // True on the first call after construction, and after a load that failed during a reset.
    if (!m_gpu.textureMapVS || !m_gpu.textureMapPS) {
        const int32_t qr = LoadTextureMapShader();
        if (qr < 0) return qr;
    }

    // Receives the code from TextureOf and the helpers. The const qr inside the if statements
    // below are separate variables that end with their if.
    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> targetTexture = TextureOf(target, &qr);
    if (!targetTexture) {
        ORVA_LOG(m_logger, LOG_ERROR, kAlphaBlend)
            << Format(L"IImageFrame::GetBuffer failed: qr = 0x%.8X", static_cast<uint32_t>(qr));
        return ERR_FAILED;
    }
    const SIZE sourceSize = source->GetSize();
    const SIZE targetSize = target->GetSize();
    // Positions and texture coordinates are divided by these sizes.
    if (sourceSize.cx <= 0 || sourceSize.cy <= 0 || targetSize.cx <= 0 || targetSize.cy <= 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kAlphaBlend) << "A frame without area: " << sourceSize.cx << " x " << sourceSize.cy
                                                   << " onto " << targetSize.cx << " x " << targetSize.cy;
        return ERR_INVALID_ARGUMENT;
    }
    D3D11_TEXTURE2D_DESC targetDesc = {};
    targetTexture->GetDesc(&targetDesc);
    // Failed views or blend state would draw nothing, or draw unblended,
    // while reporting success: each ends the call with its code instead.
    ComPtr<ID3D11RenderTargetView> targetView;
    // Takes the format from the texture itself, so the same line serves SDR and HDR targets.
    HRESULT hr = QuadDrawer::CreateTargetView(m_gpu.device.Get(), targetTexture.Get(), targetDesc.Format, &targetView);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAlphaBlend,
                                      L"ID3D11Device::CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;
    // Fetched even when the overlay will replace it, so a source without a texture is refused
    // before any conversion work.
    ComPtr<ID3D11Texture2D> sourceTexture = TextureOf(source, &qr);
    if (!sourceTexture) {
        ORVA_LOG(m_logger, LOG_ERROR, kAlphaBlend)
            << Format(L"IImageFrame::GetBuffer failed: qr = 0x%.8X", static_cast<uint32_t>(qr));
        return ERR_FAILED;
    }

    // The order matters: the overlay must exist before SDRtoHDR draws into it, and must be filled
    // before it takes the source's place.
    if (targetDesc.Format == kHdr10Format) {
        qr = PrepareHdrOverlay(sourceSize);
        if (qr < 0) return qr;
        qr = SDRtoHDR(source, m_gpu.hdrOverlay.Get());
        if (qr < 0) return qr;
        // From here on sourceTexture is the converted overlay, and the blend below no longer
        // touches the caller's texture.
        sourceTexture = TextureOf(m_gpu.hdrOverlay.Get(), &qr);
        if (!sourceTexture) {
            ORVA_LOG(m_logger, LOG_ERROR, kAlphaBlend) << Format(L"IImageFrame::GetBuffer failed: qr = %d", qr);
            return ERR_FAILED;
        }
    }

    // A null rectangle stands for the whole frame. Both are in pixels with the origin at the top
    // left.
    const RECT rs = sourceRect ? *sourceRect : RECT{0, 0, sourceSize.cx, sourceSize.cy};
    const RECT rt = targetRect ? *targetRect : RECT{0, 0, targetSize.cx, targetSize.cy};
    D3D11_TEXTURE2D_DESC sourceDesc = {};
    // Read after the possible swap, so the texture coordinates are divided by the size of the
    // texture that is really sampled.
    sourceTexture->GetDesc(&sourceDesc);
    // Half sizes turn pixels into clip space. On a 1920 x 1080 target the rectangle 480, 810,
    // 1440, 1080 becomes x from 480 / 960 - 1 = -0.5 to 0.5 and y from 1 - 810 / 540 = -0.5 down
    // to -1.
    const double hw = targetSize.cx * 0.5;
    const double hh = targetSize.cy * 0.5;
    const double wt = sourceDesc.Width;
    const double ht = sourceDesc.Height;
    // Corners go in as left, top, right, bottom, first positions and then texture coordinates.
    // Columns 100 to 300 of a 400-pixel-wide texture give u from 0.25 to 0.75. Different rectangle
    // sizes make the draw scale the picture.
    const Quad quad = QuadDrawer::MakeQuad(
        static_cast<float>(rt.left / hw - 1.0), static_cast<float>(1.0 - rt.top / hh),
        static_cast<float>(rt.right / hw - 1.0), static_cast<float>(1.0 - rt.bottom / hh),
        static_cast<float>(rs.left / wt), static_cast<float>(rs.top / ht), static_cast<float>(rs.right / wt),
        static_cast<float>(rs.bottom / ht));
    ComPtr<ID3D11Buffer> vertices;
    // Made anew for this call, since the rectangles may differ from the last one.
    hr = QuadDrawer::CreateVertexBuffer(m_gpu.device.Get(), quad, &vertices);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAlphaBlend,
                                      L"ID3D11Device::CreateBuffer failed: hr = 0x%.8X"))
        return qr;
    ComPtr<ID3D11ShaderResourceView> sourceView;
    hr = QuadDrawer::CreateSourceView(m_gpu.device.Get(), sourceTexture.Get(), &sourceView);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAlphaBlend,
                                      L"ID3D11Device::CreateShaderResourceView failed: hr = 0x%.8X"))
        return qr;
    // Kept in m_gpu once made, so later calls skip this until a device loss empties it.
    if (!m_gpu.blendState) {
        qr = CreateBlendState();
        if (qr < 0) return qr;
    }

    // The viewport spans the whole target and the quad's corners pick the area, so pixels outside
    // the target rectangle stay as they are.
    DrawQuad(m_gpu.textureMapPS.Get(), vertices.Get(), sourceView.Get(), targetView.Get(), targetSize, m_gpu.blendState.Get());
    return 0;
}

// Fills the overlay from an SDR frame, pixel program first. It needs the vertex program and input
// layout that _AlphaBlend has loaded by this point, because DrawQuad uses them for this pass as
// well.
int32_t DX11ImageCompositor::SDRtoHDR(IImageFrame* source, IImageFrame* target) {
    if (!m_gpu.sdrToHdrPS) {
        const int32_t qr = LoadSDRtoHDRPixelShader();
        if (qr < 0) return qr;
    }
    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> sourceTexture = TextureOf(source, &qr);
    ComPtr<ID3D11Texture2D> targetTexture;
    // Asked for only when the source lookup worked, so the qr logged below belongs to the lookup
    // that failed.
    if (sourceTexture) targetTexture = TextureOf(target, &qr);
    if (!sourceTexture || !targetTexture) {
        ORVA_LOG(m_logger, LOG_ERROR, kSDRtoHDR) << Format(L"IImageFrame::GetBuffer failed: qr = %d", qr);
        return ERR_FAILED;
    }
    D3D11_TEXTURE2D_DESC sourceDesc = {}, targetDesc = {};
    sourceTexture->GetDesc(&sourceDesc);
    targetTexture->GetDesc(&targetDesc);
    // Other formats are refused without a log entry, and AlphaBlend passes the code on to its
    // caller.
    if (sourceDesc.Format != kSdrFormat || targetDesc.Format != kHdrOverlayFormat) return ERR_INVALID_ARGUMENT;

    ComPtr<ID3D11RenderTargetView> targetView;
    HRESULT hr = QuadDrawer::CreateTargetView(m_gpu.device.Get(), targetTexture.Get(), kHdrOverlayFormat, &targetView);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kSDRtoHDR,
                                      L"ID3D11Device::CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;
    ComPtr<ID3D11Buffer> vertices;
    // Converts the complete source; the caller's source rectangle is applied later, when the
    // overlay is blended.
    hr = QuadDrawer::CreateVertexBuffer(m_gpu.device.Get(), QuadDrawer::FullQuad(), &vertices);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kSDRtoHDR,
                                      L"ID3D11Device::CreateBuffer failed: hr = 0x%.8X"))
        return qr;
    ComPtr<ID3D11ShaderResourceView> sourceView;
    hr = QuadDrawer::CreateSourceView(m_gpu.device.Get(), sourceTexture.Get(), &sourceView);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kSDRtoHDR,
                                      L"ID3D11Device::CreateShaderResourceView failed: hr = 0x%.8X"))
        return qr;

    // The conversion replaces the copy's pixels (no blend state): one the
    // host left bound must not mix the previous overlay into it.
    DrawQuad(m_gpu.sdrToHdrPS.Get(), vertices.Get(), sourceView.Get(), targetView.Get(), source->GetSize(), nullptr);
    return 0;
}

// Shared by the conversion and the blend: both use the same vertex program and input layout and
// differ in pixel program, viewport and blend state.
void DX11ImageCompositor::DrawQuad(ID3D11PixelShader* program, ID3D11Buffer* vertices, ID3D11ShaderResourceView* source,
                                   ID3D11RenderTargetView* target, SIZE viewport, ID3D11BlendState* blend) {
    QuadPass pass = QuadDrawer::Pass({m_gpu.textureMapVS.Get(), m_gpu.inputLayout.Get(), vertices}, program, &source,
                                     target, static_cast<float>(viewport.cx), static_cast<float>(viewport.cy));
    // Null means the pass replaces the target's pixels instead of mixing with them.
    pass.blend = blend;
    // Taken for one pass at a time, around the use of the context. The buffers and views were
    // created through the device before this.
    MultithreadLock lock(m_spContext.Get());
    QuadDrawer::Draw(m_spContext.Get(), pass);
}

// Leaves m_gpu.hdrOverlay holding a frame of the given size, or empty after a failure to create
// the texture, so the next call tries again. A source of unchanged size reuses the held frame
// without allocating; its old content does not matter, because the conversion overwrites it.
int32_t DX11ImageCompositor::PrepareHdrOverlay(SIZE size) {
    if (m_gpu.hdrOverlay) {
        const SIZE held = m_gpu.hdrOverlay->GetSize();
        if (held.cx == size.cx && held.cy == size.cy) return 0;
        // Released before the new texture is made, so the two do not take up memory together and
        // the pointer is empty when CreateInstance fills it.
        m_gpu.hdrOverlay.Reset();
    }
    // Needs both bindings: the conversion draws into it and the blend then samples it. _AlphaBlend
    // has already refused sizes of zero or less, so the casts keep their value.
    const CD3D11_TEXTURE2D_DESC desc(kHdrOverlayFormat, static_cast<UINT>(size.cx), static_cast<UINT>(size.cy), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = m_gpu.device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAlphaBlend,
                                      L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X"))
        return qr;
    return DX11ImageFrame::CreateInstance(texture.Get(), m_gpu.device.Get(), size.cx, size.cy,
                                          m_gpu.hdrOverlay.GetAddressOf());
}

int32_t DX11ImageCompositor::CreateBlendState() {
    HRESULT hr = QuadDrawer::CreateAlphaBlendState(m_gpu.device.Get(), &m_gpu.blendState);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAlphaBlend,
                                      L"ID3D11Device::CreateBlendState failed: hr = 0x%.8X"))
        return qr;
    return 0;
}

// Fills the vertex program, input layout and pixel program together. Callers test just the two
// programs to decide whether to load, so the layout has to come from this same call.
int32_t DX11ImageCompositor::LoadTextureMapShader() {
    return LoadQuadPrograms(m_gpu.device.Get(), Programs::TextureMapPS, &m_gpu.textureMapVS, &m_gpu.inputLayout,
                            &m_gpu.textureMapPS, m_logger, kOrvaSourceFile, __LINE__, kLoadTextureMapShader);
}

// Loads a pixel program alone, since the vertex stage is shared. It is reached through SDRtoHDR,
// so a compositor that sees only SDR targets does not load it.
int32_t DX11ImageCompositor::LoadSDRtoHDRPixelShader() {
    return LoadReportedPixelProgram(m_gpu.device.Get(), Programs::Sdr2HdrPS, &m_gpu.sdrToHdrPS, m_logger, kOrvaSourceFile,
                                    __LINE__, kLoadSDRtoHDRPixelShader);
}

}  // namespace OrvaMediaAPI::Impl
