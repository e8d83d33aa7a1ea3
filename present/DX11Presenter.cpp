#include "present/DX11Presenter.h"

#include <algorithm>
#include <utility>

#include "IImageFilterEffect.h"
#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"
#include "image/DX11Canvas.h"
#include "image/DX11ImageFrame.h"

ORVA_SOURCE_FILE(L"DX11Presenter");

namespace OrvaMediaAPI::Impl {

namespace {

constexpr const wchar_t* kCreateInstance = L"OrvaMediaAPI::Impl::DX11Presenter::CreateInstance";
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11Presenter::DX11Presenter";
constexpr const wchar_t* kCreateDeviceResources = L"OrvaMediaAPI::Impl::DX11Presenter::CreateDeviceResources";
constexpr const wchar_t* kSetInputFrame = L"OrvaMediaAPI::Impl::DX11Presenter::SetInputFrame";
constexpr const wchar_t* kGetInputFrame = L"OrvaMediaAPI::Impl::DX11Presenter::GetInputFrame";
constexpr const wchar_t* kPaint = L"OrvaMediaAPI::Impl::DX11Presenter::Paint";
constexpr const wchar_t* kPrepareTargetFrame = L"OrvaMediaAPI::Impl::DX11Presenter::PrepareTargetFrame";
constexpr const wchar_t* kDraw = L"OrvaMediaAPI::Impl::DX11Presenter::Draw";
constexpr const wchar_t* kOnDeviceReset = L"OrvaMediaAPI::Impl::DX11Presenter::OnDeviceReset";
constexpr const wchar_t* kAddImageEffect = L"OrvaMediaAPI::Impl::DX11Presenter::AddImageEffect";
constexpr const wchar_t* kSetDisplayMode = L"OrvaMediaAPI::Impl::DX11Presenter::SetDisplayMode";
constexpr const wchar_t* kSetRotation = L"OrvaMediaAPI::Impl::DX11Presenter::SetRotation";
constexpr const wchar_t* kGetDisplayRect = L"OrvaMediaAPI::Impl::DX11Presenter::GetDisplayRect";

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

ComPtr<ID3D11Texture2D> TextureOf(IImageFrame* frame, int32_t* result) {
    ComPtr<ID3D11Texture2D> texture;
    *result = frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
    if (*result >= 0 && !texture) *result = ERR_NO_INTERFACE;
    return texture;
}

}  // namespace

int32_t DX11Presenter::CreateInstance(LoggerHolder logger, IPresentationContext* context, IImagePresenter** presenter) {
    ORVA_GUARD(presenter != nullptr && *presenter == nullptr, kCreateInstance);
    return ConstructInstance<DX11Presenter>(presenter, std::move(logger), context);
}

DX11Presenter::DX11Presenter(LoggerHolder logger, IPresentationContext* context, int32_t* result)
    : m_logger(std::move(logger)) {
    ORVA_GUARD(context != nullptr, kConstructor);
    int32_t qr = context->GetService(VIDEO_DEVICE_SERVICE, IID_IInvalidateSink,
                                     reinterpret_cast<void**>(m_spInvalidateSink.GetAddressOf()));
    ORVA_GUARD(qr >= 0 && m_spInvalidateSink, kConstructor);
    qr = context->GetService(VIDEO_DEVICE_SERVICE, IID_IHostServices,
                             reinterpret_cast<void**>(m_spHostServices.GetAddressOf()));
    ORVA_GUARD(qr >= 0 && m_spHostServices, kConstructor);
    qr = context->GetService(VIDEO_DEVICE_SERVICE, IID_IVideoDevice,
                             reinterpret_cast<void**>(m_spVideoDevice.GetAddressOf()));
    ORVA_GUARD(qr >= 0 && m_spVideoDevice, kConstructor);
    ORVA_GUARD(m_spVideoDevice->GetDeviceType() == VIDEO_DEVICE_TYPE_D3D11, kConstructor);

    m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device, reinterpret_cast<void**>(m_spDevice.GetAddressOf()));
    ORVA_GUARD(m_spDevice != nullptr, kConstructor);
    m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
    ORVA_GUARD(m_spContext != nullptr, kConstructor);

    *result = CreateDeviceResources();
    if (*result < 0) ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << "CreateDeviceResources failed: qr = " << *result;
}

DX11Presenter::~DX11Presenter() {
    m_spEffectTargetFrame.Reset();
    m_spOutputFrame.Reset();
    m_effects.clear();
    m_spInputFrame.Reset();
    m_spFrameSource.Reset();
    m_spBlendState.Reset();
    m_spTextureMapPS.Reset();
    m_spTextureMapVS.Reset();
    m_spInputLayout.Reset();
    m_spContext.Reset();
    m_spDevice.Reset();
    m_spVideoDevice.Reset();
    m_spInvalidateSink.Reset();
    m_spHostServices.Reset();
}

void* DX11Presenter::FindInterface(REFIID iid) {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IImagePresenter)) return static_cast<IImagePresenter*>(this);
    if (IsEqualGUID(iid, IID_IPresentLayer)) return static_cast<IPresentLayer*>(this);
    return nullptr;
}

int32_t DX11Presenter::CreateDeviceResources() {
    const int32_t qr = LoadQuadPrograms(m_spDevice.Get(), Programs::TextureMapPS, &m_spTextureMapVS, &m_spInputLayout,
                                        &m_spTextureMapPS, m_logger, kOrvaSourceFile, __LINE__, kCreateDeviceResources);
    if (qr < 0) return qr;

    m_spBlendState.Reset();
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = FALSE;
    desc.IndependentBlendEnable = FALSE;
    desc.RenderTarget[0].BlendEnable = TRUE;
    desc.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    desc.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    desc.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    desc.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    desc.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
    desc.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    desc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    HRESULT hr = m_spDevice->CreateBlendState(&desc, m_spBlendState.GetAddressOf());
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kCreateDeviceResources)
            << Format(L"CreateBlendState failed: hr = 0x%.8X", static_cast<unsigned int>(hr));
        return ERR_CREATE_RESOURCE;
    }
    return 0;
}

// --- Input frames -------------------------------------------------------------

int32_t DX11Presenter::SetInputFrame(IImageFrameSource* source, uint32_t invalidateFlags) {
    {
        std::lock_guard<std::mutex> input(m_inputLock);
        if (m_framePending) ORVA_LOG(m_logger, LOG_INFO, kSetInputFrame) << "Drop frame.";
        m_framePending = true;
        if (source != m_spFrameSource.Get()) m_spFrameSource = source;
    }
    m_spInvalidateSink->Invalidate(invalidateFlags);
    return 0;
}

int32_t DX11Presenter::GetInputFrame(ComPtr<IImageFrame>* frame) {
    std::lock_guard<std::mutex> input(m_inputLock);
    if (m_framePending && m_spFrameSource) {
        ComPtr<IImageFrame> activated;
        int32_t qr = m_spFrameSource->Activate(activated.GetAddressOf());
        if (qr < 0) {
            ORVA_LOG(m_logger, LOG_ERROR, kGetInputFrame) << "Activate image frame failed: qr = " << qr;
            return qr;
        }
        m_spInputFrame = std::move(activated);
        m_framePending = false;
    }
    *frame = m_spInputFrame;
    return 0;
}

int32_t DX11Presenter::ClearInputFrame() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::lock_guard<std::mutex> input(m_inputLock);
        m_spInputFrame.Reset();
        m_spFrameSource.Reset();
        m_framePending = false;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

// --- Painting -----------------------------------------------------------------

int32_t DX11Presenter::Paint(ICanvas* canvas) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_spDevice) return 0;

    ComPtr<IImageFrame> input;
    if (GetInputFrame(&input) < 0 || !input) return 0;

    DX11Canvas* target = OwnObject<DX11Canvas>(canvas);
    ORVA_GUARD(target != nullptr, kPaint);
    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> texture = TextureOf(input.Get(), &qr);
    ORVA_GUARD(texture != nullptr, kPaint);
    // A frame left from before a device reset cannot be drawn; showing the
    // output frame without it would put a stale or empty picture on screen.
    ComPtr<ID3D11Device> textureDevice;
    texture->GetDevice(textureDevice.GetAddressOf());
    if (textureDevice.Get() != m_spDevice.Get()) return 0;
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    int32_t result = 0;

    // Geometry: the picture's place in the canvas and how it is sampled there.
    const SIZE frameSize = input->GetSize();
    const uint32_t rotation = CombineRotation(input->GetRotation(), m_rotation);
    int32_t numerator = 0, denominator = 0;
    input->GetAspectRatio(&numerator, &denominator);
    const SIZE pictureSize = GetDisplaySize(frameSize, numerator, denominator, rotation);
    const SIZE canvasSize = target->GetSize();
    const uint32_t tag = target->GetTag();
    // A tag outside the known modes is placed as a fitted picture.
    const uint32_t mode = tag != CANVAS_TAG_BACK_BUFFER ? tag : m_displayMode;
    const RECT dest = PlacePicture(canvasSize, pictureSize, mode);
    // A picture or canvas without area has no place: nothing to draw.
    if (IsEmpty(dest)) return result;
    const SIZE size{dest.right - dest.left, dest.bottom - dest.top};
    const bool flip = m_flip != (input->GetFlip() == FLIP_VERTICAL);
    // The fill crop keeps the shape the picture is shown with: its
    // aspect-corrected size, measured against the canvas in the texture's own
    // axes (turned back by a quarter turn). The stored size alone would crop
    // anamorphic and turned pictures to the wrong shape.
    const SIZE cropSize = GetDisplaySize(frameSize, numerator, denominator, ROTATION_NONE);
    const bool quarterTurn = rotation == ROTATION_90 || rotation == ROTATION_270;
    const SIZE cropCanvas = quarterTurn ? SIZE{canvasSize.cy, canvasSize.cx} : canvasSize;
    const TexCoordSet finalCoords = ComputeTexCoords(cropSize, cropCanvas, rotation, m_mirror, flip, mode);

    qr = DrawIntoOutputFrame(texture.Get(), size, desc.Format);
    if (qr < 0) return qr;

    CopyFrameAttributes(input.Get());

    qr = RunEffects(size, desc.Format);
    if (qr < 0) return qr;

    ComPtr<ID3D11Texture2D> output = TextureOf(m_spOutputFrame.Get(), &qr);
    if (output) {
        Draw(output.Get(), finalCoords, target->View(), dest, canvasSize, canvasSize, nullptr, m_blendingOn.load());
    }
    return result;
}

int32_t DX11Presenter::DrawIntoOutputFrame(ID3D11Texture2D* source, SIZE size, DXGI_FORMAT format) {
    int32_t qr = PrepareTargetFrame(size, &m_spOutputFrame, format);
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "PrepareTargetFrame failed: qr = " << qr;
        return qr;
    }
    ComPtr<ID3D11Texture2D> output = TextureOf(m_spOutputFrame.Get(), &qr);
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "m_spOutputFrame GetBuffer failed: qr = " << qr;
        return qr;
    }
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc = {};
    viewDesc.Format = format;
    viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MipSlice = 0;
    ComPtr<ID3D11RenderTargetView> view;
    HRESULT hr = m_spDevice->CreateRenderTargetView(output.Get(), &viewDesc, view.GetAddressOf());
    // Without a view nothing would reach the output frame and the canvas would
    // show whatever it held before; report it instead.
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint)
            << Format(L"CreateRenderTargetView failed: hr = 0x%.8X", static_cast<unsigned int>(hr));
        return ERR_CREATE_RESOURCE;
    }

    // The picture is drawn over the whole frame, never blended with what an
    // earlier paint left there.
    const RECT whole{0, 0, size.cx, size.cy};
    qr = Draw(source, kPlainTexCoords, view.Get(), whole, size, size, nullptr, false);
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "Draw failed: qr = " << qr;
        return qr;
    }
    return 0;
}

void DX11Presenter::CopyFrameAttributes(IImageFrame* input) {
    OrvaPlayer::Common::IAttributes* target = m_spOutputFrame->GetAttributes();
    if (!target) return;
    target->Clear();
    OrvaPlayer::Common::IAttributes* source = input->GetAttributes();
    uint64_t stamp = 0;
    if (source && source->HasKey(ATTR_FRAME_STAMP) && source->GetUINT64(ATTR_FRAME_STAMP, &stamp) >= 0) {
        target->SetUINT64(ATTR_FRAME_STAMP, stamp);
    }
    const SIZE size = input->GetSize();
    target->SetUINT32(ATTR_SOURCE_WIDTH, static_cast<uint32_t>(size.cx));
    target->SetUINT32(ATTR_SOURCE_HEIGHT, static_cast<uint32_t>(size.cy));
}

int32_t DX11Presenter::RunEffects(SIZE size, DXGI_FORMAT format) {
    struct Entry {
        ComPtr<IImageEffect> effect;
        uint32_t type;
    };
    std::vector<Entry> enabled;
    bool anyFilter = false;
    for (const ComPtr<IImageEffect>& effect : m_effects) {
        if (!effect || !effect->IsEnabled()) continue;
        const uint32_t type = effect->GetEffectType();
        anyFilter = anyFilter || type == IMAGE_EFFECT_TYPE_FILTER;
        enabled.push_back(Entry{effect, type});
    }

    if (anyFilter) {
        int32_t qr = PrepareTargetFrame(size, &m_spEffectTargetFrame, format);
        if (qr < 0) {
            ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "PrepareTargetFrame failed: qr = " << qr;
            return qr;
        }
        OrvaPlayer::Common::IAttributes* targetAttributes = m_spEffectTargetFrame->GetAttributes();
        OrvaPlayer::Common::IAttributes* outputAttributes = m_spOutputFrame->GetAttributes();
        if (targetAttributes && outputAttributes) {
            targetAttributes->Clear();
            outputAttributes->CopyTo(targetAttributes);
        }
    }

    for (const Entry& entry : enabled) {
        if (!entry.effect->IsEnabled()) continue;
        if (entry.type != IMAGE_EFFECT_TYPE_FILTER && entry.type != IMAGE_EFFECT_TYPE_IN_PLACE) continue;
        ComPtr<IImageFilterEffect> filter;
        if (FAILED(entry.effect->QueryInterface(IID_IImageFilterEffect, reinterpret_cast<void**>(filter.GetAddressOf()))) ||
            !filter) {
            continue;
        }
        if (entry.type == IMAGE_EFFECT_TYPE_FILTER) {
            // A failed effect leaves the target unwritten: keep the picture
            // it was given, so nothing undefined reaches the screen.
            if (filter->Process(m_spOutputFrame.Get(), m_spEffectTargetFrame.Get()) >= 0) {
                std::swap(m_spOutputFrame, m_spEffectTargetFrame);
            }
        } else {
            // In-place effects get no second frame.
            filter->Process(m_spOutputFrame.Get(), nullptr);
        }
    }
    return 0;
}

int32_t DX11Presenter::PrepareTargetFrame(SIZE size, ComPtr<IImageFrame>* slot, DXGI_FORMAT format) {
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

int32_t DX11Presenter::Draw(ID3D11Texture2D* source, const TexCoordSet& coords, ID3D11RenderTargetView* target,
                            const RECT& dest, SIZE targetSize, SIZE viewportSize, ID3D11PixelShader* pixelShader,
                            bool blend) {
    ComPtr<ID3D11Device> sourceDevice;
    source->GetDevice(sourceDevice.GetAddressOf());
    if (sourceDevice.Get() != m_spDevice.Get()) return 0;

    const float hw = static_cast<float>(targetSize.cx * 0.5);
    const float hh = static_cast<float>(targetSize.cy * 0.5);
    const float left = dest.left / hw - 1.0f;
    const float right = dest.right / hw - 1.0f;
    const float top = 1.0f - dest.top / hh;
    const float bottom = 1.0f - dest.bottom / hh;
    const Quad quad{{
        {left, top, 0.0f, coords[0].u, coords[0].v},
        {right, top, 0.0f, coords[1].u, coords[1].v},
        {left, bottom, 0.0f, coords[2].u, coords[2].v},
        {right, bottom, 0.0f, coords[3].u, coords[3].v},
    }};
    ComPtr<ID3D11Buffer> vertices;
    HRESULT hr = QuadDrawer::CreateVertexBuffer(m_spDevice.Get(), quad, &vertices);
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kDraw) << Format(L"CreateBuffer failed: hr = 0x%.8X", static_cast<unsigned int>(hr));
        return ERR_CREATE_RESOURCE;
    }

    D3D11_TEXTURE2D_DESC desc = {};
    source->GetDesc(&desc);
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
    viewDesc.Format = desc.Format;
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MostDetailedMip = 0;
    viewDesc.Texture2D.MipLevels = 1;
    ComPtr<ID3D11ShaderResourceView> view;
    hr = m_spDevice->CreateShaderResourceView(source, &viewDesc, view.GetAddressOf());
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kDraw)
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
    pass.target = target;
    pass.viewport = QuadDrawer::Viewport(static_cast<float>(viewportSize.cx), static_cast<float>(viewportSize.cy));
    pass.blend = blend ? m_spBlendState.Get() : nullptr;
    MultithreadLock lock(m_spContext.Get());
    QuadDrawer::Draw(m_spContext.Get(), pass);
    return 0;
}

// --- Device events ------------------------------------------------------------

void DX11Presenter::OnDeviceLost() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const ComPtr<IImageEffect>& effect : m_effects) {
        if (effect) effect->OnDeviceLost();
    }
    m_spDevice.Reset();
    m_spContext.Reset();
    m_spInputLayout.Reset();
    m_spTextureMapPS.Reset();
    m_spTextureMapVS.Reset();
    m_spBlendState.Reset();
    {
        std::lock_guard<std::mutex> input(m_inputLock);
        m_spInputFrame.Reset();
        m_spFrameSource.Reset();
        m_framePending = false;
    }
    m_spOutputFrame.Reset();
    m_spEffectTargetFrame.Reset();
}

void DX11Presenter::OnDeviceReset() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const ComPtr<IImageEffect>& effect : m_effects) {
        if (effect) effect->OnDeviceReset();
    }
    m_spDevice.Reset();
    m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device, reinterpret_cast<void**>(m_spDevice.GetAddressOf()));
    ORVA_GUARD(m_spDevice != nullptr, kOnDeviceReset);
    m_spContext.Reset();
    m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
    int32_t qr = CreateDeviceResources();
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kOnDeviceReset) << "CreateDeviceResources failed: qr = " << qr;
}

// --- Settings -------------------------------------------------------------------

int32_t DX11Presenter::SetAlphaBlend(uint32_t enable) {
    m_blendingOn = enable != 0;
    return m_blendingOn.load() ? 1 : 0;
}

int32_t DX11Presenter::AddImageEffect(int32_t index, IImageEffect* effect) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!effect) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "pEffect is null";
        return ERR_INVALID_ARGUMENT;
    }
    ComPtr<IImageEffect> held(effect);
    for (const ComPtr<IImageEffect>& entry : m_effects) {
        if (entry.Get() == effect) {
            ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "is already in array";
            return ERR_INVALID_STATE;
        }
    }
    const int32_t length = static_cast<int32_t>(m_effects.size());
    if (index >= 0 && index < length && m_effects[static_cast<size_t>(index)]) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "already have item at this index: " << index;
        return ERR_INVALID_STATE;
    }
    // The array grows to the index; a bound keeps a wild index from
    // exhausting memory.
    if (index > kMaxEffectIndex) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "index out of range: " << index;
        return ERR_INVALID_ARGUMENT;
    }
    int32_t qr = effect->Initialize(m_spVideoDevice.Get());
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "pEffect->Initialize failed: qr = " << qr;
        return qr;
    }
    if (index < 0) {
        m_effects.push_back(std::move(held));
        return 0;
    }
    if (index >= length) m_effects.resize(static_cast<size_t>(index) + 1);
    m_effects[static_cast<size_t>(index)] = std::move(held);
    guard.unlock();
    m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    return 0;
}

int32_t DX11Presenter::RemoveImageEffect(IImageEffect* effect) {
    ComPtr<IImageEffect> held(effect);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = std::find_if(m_effects.begin(), m_effects.end(),
                                  [effect](const ComPtr<IImageEffect>& entry) { return effect && entry.Get() == effect; });
        if (found != m_effects.end()) found->Reset();
    }
    int32_t invalidated = m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    if (!held) return invalidated;
    // The caller learns how many references the effect has left.
    return static_cast<int32_t>(held.Detach()->Release());
}

int32_t DX11Presenter::Invalidate() { return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT); }

int32_t DX11Presenter::GetService(REFGUID service, REFIID riid, void** object) {
    int32_t qr = m_spVideoDevice->GetService(service, riid, object);
    if (qr < 0) return m_spHostServices->GetService(service, riid, object);
    return qr;
}

int32_t DX11Presenter::SetDisplayMode(uint32_t mode) {
    // Unknown modes have no placement; refuse them and keep the current one.
    if (!IsValidDisplayMode(mode)) {
        ORVA_LOG(m_logger, LOG_ERROR, kSetDisplayMode) << "Invalid display mode: " << mode;
        return ERR_INVALID_ARGUMENT;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_displayMode = mode;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::SetRotation(uint32_t rotation) {
    // Only quarter turns 0 to 3 exist; refuse the rest and keep the current one.
    if (rotation > ROTATION_270) {
        ORVA_LOG(m_logger, LOG_ERROR, kSetRotation) << "Invalid rotation: " << rotation;
        return ERR_INVALID_ARGUMENT;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_rotation = rotation;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::SetMirror(uint32_t enable) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_mirror = enable != 0;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::SetFlip(uint32_t enable) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_flip = enable != 0;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::GetDisplayRect(int32_t canvasWidth, int32_t canvasHeight, RECT* rect) {
    if (!rect) {
        ORVA_LOG(m_logger, LOG_ERROR, kGetDisplayRect) << "rect is null";
        return 0;
    }
    if (canvasWidth < 0 || canvasHeight < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kGetDisplayRect) << "Invalid canvas size: " << canvasWidth << " x " << canvasHeight;
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    ComPtr<IImageFrame> input;
    if (GetInputFrame(&input) < 0 || !input) return 0;
    int32_t numerator = 0, denominator = 0;
    input->GetAspectRatio(&numerator, &denominator);
    const SIZE pictureSize = GetDisplaySize(input->GetSize(), numerator, denominator, input->GetRotation());
    // A picture without area has no place. A canvas without area (a minimised
    // window) is answered with its empty centred rectangle.
    if (pictureSize.cx <= 0 || pictureSize.cy == 0) return 0;
    *rect = PlacePicture(SIZE{canvasWidth, canvasHeight}, pictureSize, m_displayMode);
    return 1;
}

// The built-in stages are not part of this module yet: their switches
// change nothing.
int32_t DX11Presenter::EnableSuperResolution(uint32_t enable) { return ERR_NOT_IMPLEMENTED; }

int32_t DX11Presenter::SetAutoEnhance(uint32_t enable, uint32_t animate, IAutoEnhanceCallback* companion) {
    return ERR_NOT_IMPLEMENTED;
}

int32_t DX11Presenter::AddMosaicArea(const RECT* area) { return ERR_NOT_IMPLEMENTED; }

int32_t DX11Presenter::ClearMosaicAreas() { return ERR_NOT_IMPLEMENTED; }

}  // namespace OrvaMediaAPI::Impl
