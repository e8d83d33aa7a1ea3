#include "present/DX11Presenter.h"

#include <utility>

#include "IHdrNotify.h"
#include "OrvaResultCodes.h"
#include "effects/DX11EffectAdjustColor.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/OwnObject.h"
#include "frame/QuadDrawer.h"
#include "frame/SlotBoundary.h"
#include "image/DX11Canvas.h"

ORVA_SOURCE_FILE(L"DX11Presenter");

namespace OrvaMediaAPI::Impl {

namespace {

constexpr const wchar_t* kCreateInstance = L"OrvaMediaAPI::Impl::DX11Presenter::CreateInstance";
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11Presenter::DX11Presenter";
constexpr const wchar_t* kSetInputFrame = L"OrvaMediaAPI::Impl::DX11Presenter::SetInputFrame";
constexpr const wchar_t* kGetInputFrame = L"OrvaMediaAPI::Impl::DX11Presenter::GetInputFrame";
constexpr const wchar_t* kPaint = L"OrvaMediaAPI::Impl::DX11Presenter::Paint";
constexpr const wchar_t* kOnDeviceLost = L"OrvaMediaAPI::Impl::DX11Presenter::OnDeviceLost";
constexpr const wchar_t* kOnDeviceReset = L"OrvaMediaAPI::Impl::DX11Presenter::OnDeviceReset";
constexpr const wchar_t* kAddImageEffect = L"OrvaMediaAPI::Impl::DX11Presenter::AddImageEffect";
constexpr const wchar_t* kSetDisplayMode = L"OrvaMediaAPI::Impl::DX11Presenter::SetDisplayMode";
constexpr const wchar_t* kSetRotation = L"OrvaMediaAPI::Impl::DX11Presenter::SetRotation";
constexpr const wchar_t* kGetDisplayRect = L"OrvaMediaAPI::Impl::DX11Presenter::GetDisplayRect";
constexpr const wchar_t* kAddMosaicArea = L"OrvaMediaAPI::Impl::DX11Presenter::AddMosaicArea";
constexpr const wchar_t* kEnableSuperResolution = L"OrvaMediaAPI::Impl::DX11Presenter::EnableSuperResolution";

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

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

    ComPtr<ID3D11Device> device;
    m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device, reinterpret_cast<void**>(device.GetAddressOf()));
    ORVA_GUARD(device != nullptr, kConstructor);
    m_device.Attach(std::move(device));
    ORVA_GUARD(m_device.Context() != nullptr, kConstructor);

    *result = m_device.CreateDeviceResources();
    if (*result < 0) ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << "CreateDeviceResources failed: qr = " << *result;
}

DX11Presenter::~DX11Presenter() {
    m_spEffectTargetFrame.Reset();
    m_spOutputFrame.Reset();
    m_spDeinterlacedFrame.Reset();
    m_spConvertedFrame.Reset();
    m_effects.Clear();
    m_spInputFrame.Reset();
    m_spFrameSource.Reset();
    m_stages.Release();
    m_passes.Release();
    m_device.Release();
    m_spVideoDevice.Reset();
    m_spInvalidateSink.Reset();
    m_spHostServices.Reset();
}

void* DX11Presenter::FindInterface(REFIID iid) {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IImagePresenter)) return static_cast<IImagePresenter*>(this);
    if (IsEqualGUID(iid, IID_IPresentLayer)) return static_cast<IPresentLayer*>(this);
    return nullptr;
}

// --- Input frames -------------------------------------------------------------

int32_t DX11Presenter::SetInputFrame(IImageFrameSource* source, uint32_t invalidateFlags) {
    return ORVA_SLOT_BOUNDARY(m_logger, kSetInputFrame).Run([&] {
        {
            std::lock_guard<std::mutex> input(m_inputLock);
            if (m_framePending) ORVA_LOG(m_logger, LOG_INFO, kSetInputFrame) << "Drop frame.";
            m_framePending = true;
            if (source != m_spFrameSource.Get()) m_spFrameSource = source;
        }
        m_spInvalidateSink->Invalidate(invalidateFlags);
        return 0;
    });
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
    return ORVA_SLOT_BOUNDARY(m_logger, kPaint).Run([&] { return _Paint(canvas); });
}

int32_t DX11Presenter::_Paint(ICanvas* canvas) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_device.Device()) return 0;

    ComPtr<IImageFrame> input;
    if (GetInputFrame(&input) < 0 || !input) return 0;

    DX11Canvas* target = OwnObject<DX11Canvas>(canvas);
    ORVA_GUARD(target != nullptr, kPaint);
    // Before anything is bound: a canvas from before a device reset would put
    // the old device's view on the new device's context.
    int32_t qr = target->CheckDevice(m_device.Device(), m_logger, kOrvaSourceFile, __LINE__, kPaint);
    if (qr < 0) return qr;
    Picture picture;
    picture.texture = TextureOf(input.Get(), &qr);
    ORVA_GUARD(picture.texture != nullptr, kPaint);
    // A frame left from before a device reset cannot be drawn; showing the
    // output frame without it would put a stale or empty picture on screen.
    ComPtr<ID3D11Device> textureDevice;
    picture.texture->GetDevice(textureDevice.GetAddressOf());
    if (textureDevice.Get() != m_device.Device()) return 0;
    picture.texture->GetDesc(&picture.desc);
    int32_t result = 0;

    qr = ConvertForCanvas(input.Get(), target->Format(), &picture, &result);
    if (qr < 0) return qr;
    qr = Deinterlace(input.Get(), &picture);
    if (qr < 0) return qr;

    Placement placement;
    // A picture or canvas without area has no place: nothing to draw.
    if (!PlaceInCanvas(input.Get(), target, &placement)) return result;
    m_stages.SetReferenceRect(placement.dest);

    const EffectArray::Run run = m_effects.CollectEnabled();
    if (CanDrawStraight(picture, placement, run)) {
        qr = DrawStraight(input.Get(), picture, target, placement);
        return qr < 0 ? qr : result;
    }
    bool filtered = false;
    qr = FilterInputIntoOutputFrame(input.Get(), picture, placement.size, run, &filtered);
    if (qr < 0) return qr;
    if (!filtered) {
        qr = ScaleIntoOutputFrame(picture, placement.size);
        if (qr < 0) return qr;
        CopyFrameAttributes(input.Get());
        qr = RunEffectStage(run, placement.size, picture.desc.Format);
        if (qr < 0) return qr;
    }
    RunMosaicStage();
    DrawIntoCanvas(target, placement);
    return result;
}

// HDR/SDR pass: an HDR10 picture on an SDR canvas or an SDR picture on an
// HDR10 canvas is converted. Like the output frame, the pass's frame is kept
// for the next paint while size and format stay: a texture made on every
// paint would cost as much as the pass.
int32_t DX11Presenter::ConvertForCanvas(IImageFrame* input, DXGI_FORMAT canvasFormat, Picture* picture,
                                        int32_t* result) {
    const DXGI_FORMAT format = picture->desc.Format;
    const bool runs = format != canvasFormat && ((format == DXGI_FORMAT_B8G8R8A8_UNORM &&
                                                  canvasFormat != DXGI_FORMAT_R8G8B8A8_UNORM) ||
                                                 format == DXGI_FORMAT_R10G10B10A2_UNORM);
    if (!runs) return 0;

    ComPtr<IHdrNotify> notify;
    const int32_t found =
        m_spHostServices->GetService(VIDEO_DEVICE_SERVICE, IID_IHdrNotify, reinterpret_cast<void**>(notify.GetAddressOf()));
    if (found >= 0 && notify) {
        notify->OnHdr10MetaData(input->GetHDR10MetaData());
        *result = format == DXGI_FORMAT_R10G10B10A2_UNORM ? ERR_FORMAT_MISMATCH_10BIT : 0;
    }

    const DXGI_FORMAT targetFormat =
        format == DXGI_FORMAT_R10G10B10A2_UNORM ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R10G10B10A2_UNORM;
    int32_t qr = m_device.PrepareFrameForPaint(input->GetSize(), &m_spConvertedFrame, targetFormat);
    if (qr < 0) return qr;
    if (m_passes.HdrAndSdrTransformation(input, m_spConvertedFrame.Get()) >= 0) {
        UsePassResult(m_spConvertedFrame.Get(), picture);
    }
    return 0;
}

// Inverse-telecine pass: a frame a converter left interlaced is deinterlaced
// into a kept frame of its own. It reads the input frame itself.
int32_t DX11Presenter::Deinterlace(IImageFrame* input, Picture* picture) {
    OrvaPlayer::Common::IAttributes* attributes = input->GetAttributes();
    bool interlaced = false;
    if (!attributes || attributes->GetBool(ATTR_NEEDS_DEINTERLACE, &interlaced) < 0 || !interlaced) return 0;

    int32_t qr = m_device.PrepareFrameForPaint(input->GetSize(), &m_spDeinterlacedFrame, picture->desc.Format);
    if (qr < 0) return qr;
    if (m_passes.InverseTelecine(input, m_spDeinterlacedFrame.Get()) >= 0) {
        UsePassResult(m_spDeinterlacedFrame.Get(), picture);
    }
    return 0;
}

// A pass that failed has not written its target: the picture in use before
// it is drawn instead.
void DX11Presenter::UsePassResult(IImageFrame* target, Picture* picture) {
    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> texture = TextureOf(target, &qr);
    if (!texture) return;
    picture->texture = std::move(texture);
    picture->texture->GetDesc(&picture->desc);
    picture->fromPass = true;
}

bool DX11Presenter::PlaceInCanvas(IImageFrame* input, DX11Canvas* canvas, Placement* placement) const {
    const SIZE frameSize = input->GetSize();
    const uint32_t rotation = CombineRotation(input->GetRotation(), m_settings.rotation);
    int32_t numerator = 0, denominator = 0;
    input->GetAspectRatio(&numerator, &denominator);
    const SIZE pictureSize = GetDisplaySize(frameSize, numerator, denominator, rotation);
    placement->canvasSize = canvas->GetSize();
    const uint32_t tag = canvas->GetTag();
    // A tag outside the known modes is placed as a fitted picture.
    const uint32_t mode = tag != CANVAS_TAG_BACK_BUFFER ? tag : m_settings.displayMode;
    placement->dest = PlacePicture(placement->canvasSize, pictureSize, mode);
    if (IsEmpty(placement->dest)) return false;
    placement->size = SIZE{placement->dest.right - placement->dest.left, placement->dest.bottom - placement->dest.top};
    const bool flip = m_settings.flip != (input->GetFlip() == FLIP_VERTICAL);
    // The fill crop keeps the shape the picture is shown with: its
    // aspect-corrected size, measured against the canvas in the texture's own
    // axes (turned back by a quarter turn). The stored size alone would crop
    // anamorphic and turned pictures to the wrong shape.
    const SIZE cropSize = GetDisplaySize(frameSize, numerator, denominator, ROTATION_NONE);
    const bool quarterTurn = rotation == ROTATION_90 || rotation == ROTATION_270;
    placement->quarterTurn = quarterTurn;
    const SIZE cropCanvas =
        quarterTurn ? SIZE{placement->canvasSize.cy, placement->canvasSize.cx} : placement->canvasSize;
    placement->coords = ComputeTexCoords(cropSize, cropCanvas, rotation, m_settings.mirror, flip, mode);
    return true;
}

// The copy into the output frame is needed when something works on that
// frame; where the final draw resamples, turns or crops, both draws stay.
// Otherwise both copies are exact and one draw of the picture itself gives
// the same pixels: no effect, stage or pass, the picture's texture already
// at its destination size, and texture coordinates that only mirror or flip.
bool DX11Presenter::CanDrawStraight(const Picture& picture, const Placement& placement, const EffectArray::Run& run) {
    if (picture.fromPass || !run.entries.empty() || !m_stages.LeaveOutputFrameAlone()) return false;
    if (picture.desc.Width != static_cast<UINT>(placement.size.cx) ||
        picture.desc.Height != static_cast<UINT>(placement.size.cy) || placement.quarterTurn) {
        return false;
    }
    for (const TexCoord& corner : placement.coords) {
        if ((corner.u != 0.0f && corner.u != 1.0f) || (corner.v != 0.0f && corner.v != 1.0f)) return false;
    }
    return true;
}

// The one draw of the picture into the canvas. The output frame is still
// kept at its size with the attributes a paint gives it (turning
// super-resolution on reads its size), and a failed draw is reported as the
// copy into the output frame would have been.
int32_t DX11Presenter::DrawStraight(IImageFrame* input, const Picture& picture, DX11Canvas* canvas,
                                    const Placement& placement) {
    int32_t qr = m_device.PrepareFrameForPaint(placement.size, &m_spOutputFrame, picture.desc.Format);
    if (qr < 0) return qr;
    CopyFrameAttributes(input);
    m_stages.NoteDrawWithoutStages();
    qr = m_device.Draw(picture.texture.Get(), placement.coords, canvas->View(), placement.dest, placement.canvasSize,
                       placement.canvasSize, nullptr, m_settings.blendingOn.load());
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "Draw failed: qr = " << qr;
    return qr;
}

// The module's own colour adjustment, alone in the array, reads the input
// frame itself when the copy into the output frame would be exact (the
// picture already at its place's size, nothing else on the output frame): it
// writes the output frame, and the copy is saved. A host's effect always
// gets the output frame, with its attributes. `filtered` tells whether the
// output frame now holds the picture.
int32_t DX11Presenter::FilterInputIntoOutputFrame(IImageFrame* input, const Picture& picture, SIZE size,
                                                  const EffectArray::Run& run, bool* filtered) {
    *filtered = false;
    if (picture.fromPass || run.entries.size() != 1 || run.entries[0].type != IMAGE_EFFECT_TYPE_FILTER ||
        !m_stages.LeaveOutputFrameAlone()) {
        return 0;
    }
    const SIZE inputSize = input->GetSize();
    if (picture.desc.Width != static_cast<UINT>(size.cx) || picture.desc.Height != static_cast<UINT>(size.cy) ||
        inputSize.cx != size.cx || inputSize.cy != size.cy) {
        return 0;
    }
    IImageEffect* effect = run.entries[0].effect.Get();
    DX11EffectAdjustColor* own = OwnObject<DX11EffectAdjustColor>(effect);
    if (!own || !effect->IsEnabled()) return 0;

    int32_t qr = m_device.PrepareFrameForPaint(size, &m_spOutputFrame, picture.desc.Format);
    if (qr < 0) return qr;
    CopyFrameAttributes(input);
    m_stages.NoteDrawWithoutStages();
    *filtered = true;
    // A failed effect has not written the output frame: the picture is
    // shown unchanged, as when it fails on the output frame.
    if (own->Process(input, m_spOutputFrame.Get()) < 0) return ScaleIntoOutputFrame(picture, size);
    return 0;
}

// Scales the picture to its destination size into the output frame.
int32_t DX11Presenter::ScaleIntoOutputFrame(const Picture& picture, SIZE size) {
    const DXGI_FORMAT format = picture.desc.Format;
    int32_t qr = m_device.PrepareFrameForPaint(size, &m_spOutputFrame, format);
    if (qr < 0) return qr;
    ComPtr<ID3D11Texture2D> output = TextureOf(m_spOutputFrame.Get(), &qr);
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "m_spOutputFrame GetBuffer failed: qr = " << qr;
        return qr;
    }
    ComPtr<ID3D11RenderTargetView> view;
    HRESULT hr = QuadDrawer::CreateTargetView(m_device.Device(), output.Get(), format, &view);
    // Without a view nothing would reach the output frame and the canvas would
    // show whatever it held before; report it instead.
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint)
            << Format(L"CreateRenderTargetView failed: hr = 0x%.8X", static_cast<unsigned int>(hr));
        return ERR_CREATE_RESOURCE;
    }

    // Doubled by super-resolution, enhanced, or a plain copy. The picture is
    // drawn over the whole frame, never blended with what an earlier paint
    // left there.
    return m_stages.DrawIntoOutputFrame(picture.texture.Get(), view.Get(), size);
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

// The effect array on the output frame. The effect target frame is its
// second frame, for the filters (and the mosaic).
int32_t DX11Presenter::RunEffectStage(const EffectArray::Run& run, SIZE size, DXGI_FORMAT format) {
    if (run.needsTargetFrame || m_stages.MosaicOn()) {
        int32_t qr = m_device.PrepareFrameForPaint(size, &m_spEffectTargetFrame, format);
        if (qr < 0) return qr;
        OrvaPlayer::Common::IAttributes* targetAttributes = m_spEffectTargetFrame->GetAttributes();
        OrvaPlayer::Common::IAttributes* outputAttributes = m_spOutputFrame->GetAttributes();
        if (targetAttributes && outputAttributes) {
            targetAttributes->Clear();
            outputAttributes->CopyTo(targetAttributes);
        }
    }
    EffectArray::Process(run, &m_spOutputFrame, &m_spEffectTargetFrame);
    return 0;
}

// Mosaic areas on the output frame, after the effect array.
void DX11Presenter::RunMosaicStage() { m_stages.RunMosaic(&m_spOutputFrame, &m_spEffectTargetFrame); }

// The output frame 1:1 into its rectangle of the canvas, turned, mirrored,
// flipped and cropped by the texture coordinates.
void DX11Presenter::DrawIntoCanvas(DX11Canvas* canvas, const Placement& placement) {
    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> output = TextureOf(m_spOutputFrame.Get(), &qr);
    if (!output) return;
    m_device.Draw(output.Get(), placement.coords, canvas->View(), placement.dest, placement.canvasSize,
                  placement.canvasSize, nullptr, m_settings.blendingOn.load());
}

// --- Device events ------------------------------------------------------------

void DX11Presenter::OnDeviceLost() {
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceLost).RunWithoutResult([&] { _OnDeviceLost(); });
}

void DX11Presenter::_OnDeviceLost() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_effects.OnDeviceLost();
    m_passes.Release();
    m_device.Release();
    {
        std::lock_guard<std::mutex> input(m_inputLock);
        m_spInputFrame.Reset();
        m_spFrameSource.Reset();
        m_framePending = false;
    }
    m_spOutputFrame.Reset();
    m_spEffectTargetFrame.Reset();
    m_spConvertedFrame.Reset();
    m_spDeinterlacedFrame.Reset();
    // The stages are set up on the new device at their next use.
    m_stages.ReleaseDeviceObjects();
}

void DX11Presenter::OnDeviceReset() {
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceReset).RunWithoutResult([&] { _OnDeviceReset(); });
}

void DX11Presenter::_OnDeviceReset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_effects.OnDeviceReset();
    ComPtr<ID3D11Device> device;
    m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device, reinterpret_cast<void**>(device.GetAddressOf()));
    ORVA_GUARD(device != nullptr, kOnDeviceReset);
    m_device.Attach(std::move(device));
    int32_t qr = m_device.CreateDeviceResources();
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kOnDeviceReset) << "CreateDeviceResources failed: qr = " << qr;
}

// --- Settings -------------------------------------------------------------------

int32_t DX11Presenter::SetAlphaBlend(uint32_t enable) {
    m_settings.blendingOn = enable != 0;
    return m_settings.blendingOn.load() ? 1 : 0;
}

int32_t DX11Presenter::AddImageEffect(int32_t index, IImageEffect* effect) {
    return ORVA_SLOT_BOUNDARY(m_logger, kAddImageEffect).Run([&] { return _AddImageEffect(index, effect); });
}

int32_t DX11Presenter::_AddImageEffect(int32_t index, IImageEffect* effect) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!effect) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "pEffect is null";
        return ERR_INVALID_ARGUMENT;
    }
    ComPtr<IImageEffect> held(effect);
    if (m_effects.Contains(effect)) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "is already in array";
        return ERR_INVALID_STATE;
    }
    if (m_effects.IsOccupied(index)) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "already have item at this index: " << index;
        return ERR_INVALID_STATE;
    }
    // The array grows to the index; a bound keeps a wild index from
    // exhausting memory.
    if (index > kMaxEffectIndex) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "index out of range: " << index;
        return ERR_INVALID_ARGUMENT;
    }
    // Room first: once the effect is initialised, storing it must not fail.
    m_effects.Reserve(index);
    int32_t qr = effect->Initialize(m_spVideoDevice.Get());
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "pEffect->Initialize failed: qr = " << qr;
        return qr;
    }
    m_effects.Put(index, std::move(held));
    if (index < 0) return 0;
    guard.unlock();
    m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    return 0;
}

int32_t DX11Presenter::RemoveImageEffect(IImageEffect* effect) {
    ComPtr<IImageEffect> held(effect);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_effects.Remove(effect);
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
    return ORVA_SLOT_BOUNDARY(m_logger, kSetDisplayMode).Run([&]() -> int32_t {
        // Unknown modes have no placement; refuse them and keep the current one.
        if (!IsValidDisplayMode(mode)) {
            ORVA_LOG(m_logger, LOG_ERROR, kSetDisplayMode) << "Invalid display mode: " << mode;
            return ERR_INVALID_ARGUMENT;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_settings.displayMode = mode;
        }
        return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    });
}

int32_t DX11Presenter::SetRotation(uint32_t rotation) {
    return ORVA_SLOT_BOUNDARY(m_logger, kSetRotation).Run([&]() -> int32_t {
        // Only quarter turns 0 to 3 exist; refuse the rest and keep the current one.
        if (rotation > ROTATION_270) {
            ORVA_LOG(m_logger, LOG_ERROR, kSetRotation) << "Invalid rotation: " << rotation;
            return ERR_INVALID_ARGUMENT;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_settings.rotation = rotation;
        }
        return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    });
}

int32_t DX11Presenter::SetMirror(uint32_t enable) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_settings.mirror = enable != 0;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::SetFlip(uint32_t enable) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_settings.flip = enable != 0;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::GetDisplayRect(int32_t canvasWidth, int32_t canvasHeight, RECT* rect) {
    return ORVA_SLOT_BOUNDARY(m_logger, kGetDisplayRect).RunAnswering(0, [&]() -> int32_t {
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
        *rect = PlacePicture(SIZE{canvasWidth, canvasHeight}, pictureSize, m_settings.displayMode);
        return 1;
    });
}

// Takes the lock, unlike the other switches that need none: setting the
// stage up must not overlap a paint that runs it.
int32_t DX11Presenter::EnableSuperResolution(uint32_t enable) {
    return ORVA_SLOT_BOUNDARY(m_logger, kEnableSuperResolution).RunAnswering(0, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stages.EnableSuperResolution(enable != 0, m_spOutputFrame.Get());
    });
}

int32_t DX11Presenter::SetAutoEnhance(uint32_t enable, uint32_t animate, IAutoEnhanceCallback* companion) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stages.SetAutoEnhance(enable != 0, animate != 0, companion);
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::AddMosaicArea(const RECT* area) {
    return ORVA_SLOT_BOUNDARY(m_logger, kAddMosaicArea).Run([&]() -> int32_t {
        if (!area) {
            ORVA_LOG(m_logger, LOG_ERROR, kAddMosaicArea) << "area is null";
            return ERR_INVALID_ARGUMENT;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stages.AddMosaicArea(*area);
        }
        return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    });
}

int32_t DX11Presenter::ClearMosaicAreas() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stages.ClearMosaicAreas();
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

}  // namespace OrvaMediaAPI::Impl
