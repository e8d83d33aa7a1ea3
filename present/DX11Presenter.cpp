/*
 * Draws the current picture of a frame source onto a canvas with Direct3D 11, and keeps the
 * settings, effects and stages that shape it. SetInputFrame only records that a source has a frame
 * and requests a repaint; the frame is fetched when Paint or GetDisplayRect next needs it, then
 * kept for later repaints. m_lock guards painting, device changes and the settings other than
 * alpha blending, while m_inputLock guards the source, the frame and the pending flag. Code that
 * needs both takes m_lock first. Device loss also drops the input, so painting resumes only once a
 * source is set again.
 */
#include "present/DX11Presenter.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/OwnObject.h"
#include "frame/SlotBoundary.h"
#include "image/DX11Canvas.h"

ORVA_SOURCE_FILE(L"DX11Presenter");

namespace OrvaMediaAPI::Impl {

namespace {

// An entry point and its inner method report under the same name: kPaint, for example, serves both
// Paint and _Paint, so log records point at the public call.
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

}  // namespace

int32_t DX11Presenter::CreateInstance(LoggerHolder logger, IPresentationContext* context, IImagePresenter** presenter) {
    // The caller's slot must already hold null, so a pointer it still owns is not overwritten and
    // leaked.
    ORVA_GUARD(presenter != nullptr && *presenter == nullptr, kCreateInstance);
    return ConstructInstance<DX11Presenter>(presenter, std::move(logger), context);
}

// Collects the services in the order they are needed: the sink for repaints, the host services as
// fallback for GetService, then the video device, from which the D3D11 device is obtained.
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
    // Checked before the D3D11 device is requested, because everything below works on that type of
    // device only.
    ORVA_GUARD(m_spVideoDevice->GetDeviceType() == VIDEO_DEVICE_TYPE_D3D11, kConstructor);

    ComPtr<ID3D11Device> device;
    // The returned code is not looked at; the pointer starts out null, so the guard on it decides.
    m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device, reinterpret_cast<void**>(device.GetAddressOf()));
    ORVA_GUARD(device != nullptr, kConstructor);
    m_device.Attach(std::move(device));
    ORVA_GUARD(m_device.Context() != nullptr, kConstructor);

    *result = m_device.CreateDeviceResources();
    // The constructor still completes on this failure; the code travels to the creator through
    // *result.
    if (*result < 0) ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << "CreateDeviceResources failed: qr = " << *result;
}

// Objects made on the device go before m_device, and the services go last, since the parts above
// were built on what they supplied.
DX11Presenter::~DX11Presenter() {
    m_pipeline.ReleaseDeviceObjects();
    m_effects.Clear();
    m_spInputFrame.Reset();
    m_spFrameSource.Reset();
    m_stages.Release();
    m_passes.ReleaseDeviceObjects();
    m_device.ReleaseDeviceObjects();
    m_spVideoDevice.Reset();
    m_spInvalidateSink.Reset();
    m_spHostServices.Reset();
}

void* DX11Presenter::FindInterface(REFIID iid) {
    // IUnknown is answered with the same base as IImagePresenter, because COM compares IUnknown
    // pointers to tell whether two interfaces belong to one object. The casts matter: each base
    // can sit at a different address, and a void pointer keeps no type to correct it later. No
    // reference is added here.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IImagePresenter)) return static_cast<IImagePresenter*>(this);
    if (IsEqualGUID(iid, IID_IPresentLayer)) return static_cast<IPresentLayer*>(this);
    return nullptr;
}

// --- Input frames -------------------------------------------------------------

int32_t DX11Presenter::SetInputFrame(IImageFrameSource* source, uint32_t invalidateFlags) {
    return ORVA_SLOT_BOUNDARY(m_logger, kSetInputFrame).Run([&] {
        {
            // Only m_inputLock is taken, so a source delivering frames does not have to wait for a
            // whole paint, at most for GetInputFrame.
            std::lock_guard<std::mutex> input(m_inputLock);
            // The flag is still set when no paint has fetched the previous frame. Two calls
            // between paints therefore lead to one Activate, and the earlier announcement is what
            // the log counts as dropped.
            if (m_framePending) ORVA_LOG(m_logger, LOG_INFO, kSetInputFrame) << "Drop frame.";
            m_framePending = true;
            if (source != m_spFrameSource.Get()) {
                m_spFrameSource = source;
                // The ratio warning is given once per source, so a new source may be reported
                // again.
                m_aspectRatioReported = false;
            }
        }
        // Called after m_inputLock is released, so a paint started by the sink can fetch the frame
        // without waiting for this call.
        m_spInvalidateSink->Invalidate(invalidateFlags);
        return 0;
    });
}

// Both callers, _Paint and GetDisplayRect, hold m_lock. With nothing pending, or with a null
// source, the last frame is handed out again, which lets a repaint work without new input. If
// GetDisplayRect comes first it uses up the pending flag, and the next paint gets the same frame
// from m_spInputFrame.
int32_t DX11Presenter::GetInputFrame(ComPtr<IImageFrame>* frame) {
    std::lock_guard<std::mutex> input(m_inputLock);
    if (m_framePending && m_spFrameSource) {
        ComPtr<IImageFrame> activated;
        int32_t qr = m_spFrameSource->Activate(activated.GetAddressOf());
        // The pending flag stays set and m_spInputFrame is untouched, so the next call tries the
        // activation again.
        if (qr < 0) {
            ORVA_LOG(m_logger, LOG_ERROR, kGetInputFrame) << "Activate image frame failed: qr = " << qr;
            return qr;
        }
        if (activated && !m_aspectRatioReported) {
            int32_t numerator = 0, denominator = 0;
            activated->GetAspectRatio(&numerator, &denominator);
            // A zero numerator is passed over without a warning: 0:1 is not logged, while a
            // nonzero numerator is logged if the pair is unusable.
            if (numerator != 0 && !IsUsableAspectRatio(numerator, denominator)) {
                ORVA_LOG(m_logger, LOG_WARNING, kGetInputFrame)
                    << "Aspect ratio " << numerator << ":" << denominator
                    << " is not usable; the frame keeps its own shape.";
                m_aspectRatioReported = true;
            }
        }
        // A source may succeed without giving a frame. The stored frame then becomes empty as
        // well, and the callers treat that as nothing to show.
        m_spInputFrame = std::move(activated);
        m_framePending = false;
    }
    *frame = m_spInputFrame;
    return 0;
}

int32_t DX11Presenter::ClearInputFrame() {
    {
        // The order m_lock, then m_inputLock, matches _Paint calling GetInputFrame. Taking them
        // the other way round could deadlock with a running paint.
        std::lock_guard<FairMutex> guard(m_lock);
        std::lock_guard<std::mutex> input(m_inputLock);
        m_spInputFrame.Reset();
        m_spFrameSource.Reset();
        m_framePending = false;
    }
    // Both locks are free by now. The paint that follows finds no frame and returns before it
    // reaches the pipeline, unless a new source has been set meanwhile.
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

// --- Painting -----------------------------------------------------------------

int32_t DX11Presenter::Paint(ICanvas* canvas) {
    return ORVA_SLOT_BOUNDARY(m_logger, kPaint).Run([&] { return _Paint(canvas); });
}

int32_t DX11Presenter::_Paint(ICanvas* canvas) {
    // Held for the whole pipeline run, so effects, stages, display mode, rotation, mirror and flip
    // cannot change in the middle of a picture.
    std::lock_guard<FairMutex> guard(m_lock);
    // Having no device is not an error for the caller; the paint is simply skipped.
    if (!m_device.Device()) return 0;

    ComPtr<IImageFrame> input;
    // A failed activation also yields 0. GetInputFrame has logged it and left the frame pending
    // for the next paint.
    if (GetInputFrame(&input) < 0 || !input) return 0;

    DX11Canvas* target = OwnObject<DX11Canvas>(canvas);
    ORVA_GUARD(target != nullptr, kPaint);
    // Before anything is bound: a canvas from before a device reset would put
    // the old device's view on the new device's context.
    int32_t qr = target->CheckDevice(m_device.Device(), m_logger, kOrvaSourceFile, __LINE__, kPaint);
    if (qr < 0) return qr;
    return m_pipeline.Paint(input.Get(), target);
}

// --- Device events ------------------------------------------------------------

void DX11Presenter::OnDeviceLost() {
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceLost).RunWithoutResult([&] { _OnDeviceLost(); });
}

// Runs under m_lock, so it waits for a paint in progress before taking its resources away.
void DX11Presenter::_OnDeviceLost() {
    std::lock_guard<FairMutex> guard(m_lock);
    m_effects.OnDeviceLost();
    m_passes.ReleaseDeviceObjects();
    m_device.ReleaseDeviceObjects();
    {
        // The source is dropped along with the frame. Since the stored source is then null, any
        // source set later counts as new, which also rearms its aspect ratio warning.
        std::lock_guard<std::mutex> input(m_inputLock);
        m_spInputFrame.Reset();
        m_spFrameSource.Reset();
        m_framePending = false;
    }
    m_pipeline.ReleaseDeviceObjects();
    // The stages are set up on the new device at their next use.
    m_stages.ReleaseDeviceObjects();
}

void DX11Presenter::OnDeviceReset() {
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceReset).RunWithoutResult([&] { _OnDeviceReset(); });
}

void DX11Presenter::_OnDeviceReset() {
    std::lock_guard<FairMutex> guard(m_lock);
    m_effects.OnDeviceReset();
    ComPtr<ID3D11Device> device;
    // The device is requested again because the one fetched in the constructor is no longer the
    // current one after a reset.
    m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device, reinterpret_cast<void**>(device.GetAddressOf()));
    ORVA_GUARD(device != nullptr, kOnDeviceReset);
    m_device.Attach(std::move(device));
    int32_t qr = m_device.CreateDeviceResources();
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kOnDeviceReset) << "CreateDeviceResources failed: qr = " << qr;
}

// --- Settings -------------------------------------------------------------------

int32_t DX11Presenter::SetAlphaBlend(uint32_t enable) {
    // Written without m_lock, so it may take effect during a running paint. No repaint is
    // requested, and the answer is the stored state, 1 or 0, rather than a status code.
    m_settings.blendingOn = enable != 0;
    return m_settings.blendingOn.load() ? 1 : 0;
}

int32_t DX11Presenter::AddImageEffect(int32_t index, IImageEffect* effect) {
    return ORVA_SLOT_BOUNDARY(m_logger, kAddImageEffect).Run([&] { return _AddImageEffect(index, effect); });
}

int32_t DX11Presenter::_AddImageEffect(int32_t index, IImageEffect* effect) {
    // A unique_lock, because the lock has to be released before the repaint request at the end.
    // Until then no paint can see an effect that is still being initialised.
    std::unique_lock<FairMutex> guard(m_lock);
    if (!effect) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "pEffect is null";
        return ERR_INVALID_ARGUMENT;
    }
    // This reference is moved into the list on success. On any earlier return it is released
    // again, leaving the caller's count as it was.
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
    // Runs before the effect is stored, so a failure leaves the list without it.
    int32_t qr = effect->Initialize(m_spVideoDevice.Get());
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kAddImageEffect) << "pEffect->Initialize failed: qr = " << qr;
        return qr;
    }
    m_effects.Put(index, std::move(held));
    // An effect stored at a negative index succeeds without a repaint: -1 returns here, while 0
    // goes on to Invalidate.
    if (index < 0) return 0;
    guard.unlock();
    m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    return 0;
}

int32_t DX11Presenter::RemoveImageEffect(IImageEffect* effect) {
    // Keeps the effect alive while the list lets go of it. If the caller and the list hold one
    // reference each, this makes three; Remove leaves two, and the final Release returns 1.
    ComPtr<IImageEffect> held(effect);
    {
        std::lock_guard<FairMutex> guard(m_lock);
        m_effects.Remove(effect);
    }
    int32_t invalidated = m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    // With a null effect there is no count to give, so the sink's result is returned instead.
    if (!held) return invalidated;
    // The caller learns how many references the effect has left.
    return static_cast<int32_t>(held.Detach()->Release());
}

int32_t DX11Presenter::Invalidate() { return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT); }

int32_t DX11Presenter::GetService(REFGUID service, REFIID riid, void** object) {
    // The video device is asked first, so it wins when both could supply the service. Its error
    // code is discarded, and the caller sees the host's answer.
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
            // The inner scope ends the lock before the repaint request, so the resulting paint can
            // take it.
            std::lock_guard<FairMutex> guard(m_lock);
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
            std::lock_guard<FairMutex> guard(m_lock);
            m_settings.rotation = rotation;
        }
        return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    });
}

int32_t DX11Presenter::SetMirror(uint32_t enable) {
    {
        std::lock_guard<FairMutex> guard(m_lock);
        // Any nonzero value switches it on; 2 has the same effect as 1.
        m_settings.mirror = enable != 0;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::SetFlip(uint32_t enable) {
    {
        std::lock_guard<FairMutex> guard(m_lock);
        m_settings.flip = enable != 0;
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::GetDisplayRect(int32_t canvasWidth, int32_t canvasHeight, RECT* rect) {
    // The answer is 1 with rect filled in or 0 with rect left unchanged, not a status code.
    return ORVA_SLOT_BOUNDARY(m_logger, kGetDisplayRect).RunAnswering(0, [&]() -> int32_t {
        if (!rect) {
            ORVA_LOG(m_logger, LOG_ERROR, kGetDisplayRect) << "rect is null";
            return 0;
        }
        // Zero is allowed through: a 0 x 0 canvas goes on to placement, while a width of -1 is
        // answered with 0.
        if (canvasWidth < 0 || canvasHeight < 0) {
            ORVA_LOG(m_logger, LOG_ERROR, kGetDisplayRect) << "Invalid canvas size: " << canvasWidth << " x " << canvasHeight;
            return 0;
        }
        std::lock_guard<FairMutex> guard(m_lock);
        ComPtr<IImageFrame> input;
        // This may activate a pending frame, so the rectangle belongs to the picture the next
        // paint would show, not necessarily to the one on screen.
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
        std::lock_guard<FairMutex> guard(m_lock);
        // The pipeline's output frame is read under the same lock that _Paint holds while using
        // the pipeline. The stage's answer is returned as it is, and no repaint is requested here.
        return m_stages.EnableSuperResolution(enable != 0, m_pipeline.OutputFrame());
    });
}

int32_t DX11Presenter::SetAutoEnhance(uint32_t enable, uint32_t animate, IAutoEnhanceCallback* companion) {
    {
        std::lock_guard<FairMutex> guard(m_lock);
        // Both switches and the callback are handed over under one lock, so a paint sees either
        // the old combination or the new one.
        m_stages.SetAutoEnhance(enable != 0, animate != 0, companion);
    }
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

int32_t DX11Presenter::AddMosaicArea(const RECT* area) {
    return ORVA_SLOT_BOUNDARY(m_logger, kAddMosaicArea).Run([&]() -> int32_t {
        // Refused before the lock is taken, since the area is dereferenced below.
        if (!area) {
            ORVA_LOG(m_logger, LOG_ERROR, kAddMosaicArea) << "area is null";
            return ERR_INVALID_ARGUMENT;
        }
        {
            std::lock_guard<FairMutex> guard(m_lock);
            m_stages.AddMosaicArea(*area);
        }
        return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
    });
}

int32_t DX11Presenter::ClearMosaicAreas() {
    {
        std::lock_guard<FairMutex> guard(m_lock);
        m_stages.ClearMosaicAreas();
    }
    // Requested even if there were no areas to clear.
    return m_spInvalidateSink->Invalidate(INVALIDATE_REPAINT);
}

}  // namespace OrvaMediaAPI::Impl
