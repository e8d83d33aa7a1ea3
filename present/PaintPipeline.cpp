#include "present/PaintPipeline.h"

#include <utility>

#include "IHdrNotify.h"
#include "OrvaResultCodes.h"
#include "effects/DX11EffectAdjustColor.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/OwnObject.h"
#include "frame/PlatformResult.h"
#include "frame/QuadDrawer.h"
#include "image/DX11ImageFrame.h"

// Its messages belong to the presenter's Paint, as they always have.
ORVA_SOURCE_FILE(L"DX11Presenter");

namespace OrvaMediaAPI::Impl {

namespace {

constexpr const wchar_t* kPaint = L"OrvaMediaAPI::Impl::DX11Presenter::Paint";

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

}  // namespace

int32_t PaintPipeline::Paint(IImageFrame* input, DX11Canvas* target) {
    int32_t qr = 0;
    std::optional<EffectArray::Run> run;
    if (DrawPlanes(input, target, &run, &qr)) return qr;
    Picture picture;
    picture.texture = TextureOf(input, &qr);
    // Our own frame whose RGB texture could not be made yet has said why.
    const DX11ImageFrame* own = picture.texture ? nullptr : OwnObject<DX11ImageFrame>(input);
    if (own && own->IsDeferred()) return qr;
    ORVA_GUARD(picture.texture != nullptr, kPaint);
    // A frame left from before a device reset cannot be drawn; showing the
    // output frame without it would put a stale or empty picture on screen.
    ComPtr<ID3D11Device> textureDevice;
    picture.texture->GetDevice(textureDevice.GetAddressOf());
    if (textureDevice.Get() != m_device.Device()) return 0;
    picture.texture->GetDesc(&picture.desc);
    int32_t result = 0;

    // Deinterlaced in the frame's own format first, so that a picture that
    // also needs converting for the canvas is converted deinterlaced.
    qr = Deinterlace(input, &picture);
    if (qr < 0) return qr;
    IImageFrame* source = picture.fromPass ? m_gpu.deinterlacedFrame.Get() : input;
    qr = ConvertForCanvas(input, source, target->Format(), &picture, &result);
    if (qr < 0) return qr;

    Placement placement;
    // A picture or canvas without area has no place: nothing to draw.
    if (!PlaceInCanvas(input, target, &placement)) return result;
    m_stages.SetReferenceRect(placement.dest);

    if (!run) run = m_effects.CollectEnabled();
    if (CanDrawStraight(picture, placement, *run)) {
        qr = DrawStraight(input, picture, target, placement);
        return qr < 0 ? qr : result;
    }
    bool filtered = false;
    qr = FilterInputIntoOutputFrame(input, picture, placement.size, *run, &filtered);
    if (qr < 0) return qr;
    if (!filtered) {
        qr = ScaleIntoOutputFrame(picture, placement.size);
        if (qr < 0) return qr;
        CopyFrameAttributes(input);
        qr = RunEffectStage(*run, placement.size, picture.desc.Format);
        if (qr < 0) return qr;
    }
    RunMosaicStage(placement);
    DrawIntoCanvas(target, placement);
    return result;
}

// One draw with the planes' own program: the placement's quad into the
// canvas, in the canvas's format. Whatever works on the RGB picture (the
// inverse telecine, the HDR/SDR pass, an effect, a stage) takes the steps
// below, which make it. The output frame is kept as the one-draw route
// keeps it.
bool PaintPipeline::DrawPlanes(IImageFrame* input, DX11Canvas* canvas, std::optional<EffectArray::Run>* run,
                               int32_t* result) {
    *result = 0;
    DX11ImageFrame* own = OwnObject<DX11ImageFrame>(input);
    const std::shared_ptr<PictureSource> planes = own ? own->HeldPicture() : nullptr;
    if (!planes) return false;
    // A frame left from before a device reset cannot be drawn.
    if (own->Device() != m_device.Device()) return true;
    OrvaPlayer::Common::IAttributes* attributes = input->GetAttributes();
    bool interlaced = false;
    if (attributes && attributes->GetBool(ATTR_NEEDS_DEINTERLACE, &interlaced) >= 0 && interlaced) return false;
    if (NeedsHdrSdrPass(own->PictureFormat(), canvas->Format())) return false;
    if (!m_stages.LeaveOutputFrameAlone()) return false;
    *run = m_effects.CollectEnabled();
    if (!(*run)->entries.empty()) return false;

    Placement placement;
    if (!PlaceInCanvas(input, canvas, &placement)) return true;
    m_stages.SetReferenceRect(placement.dest);
    int32_t qr = m_device.PrepareFrameForPaint(placement.size, &m_gpu.outputFrame, own->PictureFormat());
    if (qr < 0) {
        *result = qr;
        return true;
    }
    CopyFrameAttributes(input);
    m_stages.NoteDrawWithoutStages();
    const Quad quad = PresenterDevice::PlacedQuad(placement.coords, placement.dest, placement.canvasSize);
    const D3D11_VIEWPORT viewport = QuadDrawer::Viewport(static_cast<float>(placement.canvasSize.cx),
                                                         static_cast<float>(placement.canvasSize.cy));
    {
        MultithreadLock lock(m_device.Context());
        qr = planes->Draw(quad, canvas->View(), viewport,
                          m_settings.blendingOn.load() ? m_device.BlendState() : nullptr);
    }
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "Draw failed: qr = " << qr;
        *result = qr;
    }
    return true;
}

bool PaintPipeline::NeedsHdrSdrPass(DXGI_FORMAT format, DXGI_FORMAT canvasFormat) {
    return format != canvasFormat &&
           ((format == DXGI_FORMAT_B8G8R8A8_UNORM && canvasFormat != DXGI_FORMAT_R8G8B8A8_UNORM) ||
            format == DXGI_FORMAT_R10G10B10A2_UNORM);
}

// HDR/SDR pass: an HDR10 picture on an SDR canvas or an SDR picture on an
// HDR10 canvas is converted. Like the output frame, the pass's frame is kept
// for the next paint while size and format stay: a texture made on every
// paint would cost as much as the pass. `source` is the input frame or its
// deinterlaced copy; the host hears of the input frame's record.
int32_t PaintPipeline::ConvertForCanvas(IImageFrame* input, IImageFrame* source, DXGI_FORMAT canvasFormat,
                                        Picture* picture, int32_t* result) {
    const DXGI_FORMAT format = picture->desc.Format;
    if (!NeedsHdrSdrPass(format, canvasFormat)) return 0;

    ComPtr<IHdrNotify> notify;
    const int32_t found =
        m_hostServices->GetService(VIDEO_DEVICE_SERVICE, IID_IHdrNotify, reinterpret_cast<void**>(notify.GetAddressOf()));
    if (found >= 0 && notify) {
        notify->OnHdr10MetaData(input->GetHDR10MetaData());
        *result = format == DXGI_FORMAT_R10G10B10A2_UNORM ? ERR_FORMAT_MISMATCH_10BIT : 0;
    }

    const DXGI_FORMAT targetFormat =
        format == DXGI_FORMAT_R10G10B10A2_UNORM ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R10G10B10A2_UNORM;
    int32_t qr = m_device.PrepareFrameForPaint(input->GetSize(), &m_gpu.convertedFrame, targetFormat);
    if (qr < 0) return qr;
    if (m_passes.HdrAndSdrTransformation(source, m_gpu.convertedFrame.Get()) >= 0) {
        UsePassResult(m_gpu.convertedFrame.Get(), picture);
    }
    return 0;
}

// Inverse-telecine pass: a frame a converter left interlaced is deinterlaced
// into a kept frame of its own, in its own format. It reads the input frame
// itself.
int32_t PaintPipeline::Deinterlace(IImageFrame* input, Picture* picture) {
    OrvaPlayer::Common::IAttributes* attributes = input->GetAttributes();
    bool interlaced = false;
    if (!attributes || attributes->GetBool(ATTR_NEEDS_DEINTERLACE, &interlaced) < 0 || !interlaced) return 0;

    int32_t qr = m_device.PrepareFrameForPaint(input->GetSize(), &m_gpu.deinterlacedFrame, picture->desc.Format);
    if (qr < 0) return qr;
    if (m_passes.InverseTelecine(input, m_gpu.deinterlacedFrame.Get()) >= 0) {
        UsePassResult(m_gpu.deinterlacedFrame.Get(), picture);
    }
    return 0;
}

// A pass that failed has not written its target: the picture in use before
// it is drawn instead.
void PaintPipeline::UsePassResult(IImageFrame* target, Picture* picture) {
    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> texture = TextureOf(target, &qr);
    if (!texture) return;
    picture->texture = std::move(texture);
    picture->texture->GetDesc(&picture->desc);
    picture->fromPass = true;
}

bool PaintPipeline::PlaceInCanvas(IImageFrame* input, DX11Canvas* canvas, Placement* placement) const {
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
bool PaintPipeline::CanDrawStraight(const Picture& picture, const Placement& placement, const EffectArray::Run& run) {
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
int32_t PaintPipeline::DrawStraight(IImageFrame* input, const Picture& picture, DX11Canvas* canvas,
                                    const Placement& placement) {
    int32_t qr = m_device.PrepareFrameForPaint(placement.size, &m_gpu.outputFrame, picture.desc.Format);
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
int32_t PaintPipeline::FilterInputIntoOutputFrame(IImageFrame* input, const Picture& picture, SIZE size,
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

    int32_t qr = m_device.PrepareFrameForPaint(size, &m_gpu.outputFrame, picture.desc.Format);
    if (qr < 0) return qr;
    CopyFrameAttributes(input);
    m_stages.NoteDrawWithoutStages();
    *filtered = true;
    // A failed effect has not written the output frame: the picture is
    // shown unchanged, as when it fails on the output frame.
    if (own->Process(input, m_gpu.outputFrame.Get()) < 0) return ScaleIntoOutputFrame(picture, size);
    return 0;
}

// Scales the picture to its destination size into the output frame.
int32_t PaintPipeline::ScaleIntoOutputFrame(const Picture& picture, SIZE size) {
    const DXGI_FORMAT format = picture.desc.Format;
    int32_t qr = m_device.PrepareFrameForPaint(size, &m_gpu.outputFrame, format);
    if (qr < 0) return qr;
    ComPtr<ID3D11Texture2D> output = TextureOf(m_gpu.outputFrame.Get(), &qr);
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "m_spOutputFrame GetBuffer failed: qr = " << qr;
        return qr;
    }
    ComPtr<ID3D11RenderTargetView> view;
    HRESULT hr = QuadDrawer::CreateTargetView(m_device.Device(), output.Get(), format, &view);
    // Without a view nothing would reach the output frame and the canvas would
    // show whatever it held before; report it instead.
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kPaint,
                                      L"CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;

    // Doubled by super-resolution, enhanced, or a plain copy. The picture is
    // drawn over the whole frame, never blended with what an earlier paint
    // left there.
    return m_stages.DrawIntoOutputFrame(picture.texture.Get(), view.Get(), size);
}

void PaintPipeline::CopyFrameAttributes(IImageFrame* input) {
    OrvaPlayer::Common::IAttributes* target = m_gpu.outputFrame->GetAttributes();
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
int32_t PaintPipeline::RunEffectStage(const EffectArray::Run& run, SIZE size, DXGI_FORMAT format) {
    if (run.needsTargetFrame || m_stages.MosaicOn()) {
        int32_t qr = m_device.PrepareFrameForPaint(size, &m_gpu.effectTargetFrame, format);
        if (qr < 0) return qr;
        OrvaPlayer::Common::IAttributes* targetAttributes = m_gpu.effectTargetFrame->GetAttributes();
        OrvaPlayer::Common::IAttributes* outputAttributes = m_gpu.outputFrame->GetAttributes();
        if (targetAttributes && outputAttributes) {
            targetAttributes->Clear();
            outputAttributes->CopyTo(targetAttributes);
        }
    }
    EffectArray::Process(run, &m_gpu.outputFrame, &m_gpu.effectTargetFrame);
    return 0;
}

// Mosaic areas on the output frame, after the effect array, placed through
// the coordinates of the final draw.
void PaintPipeline::RunMosaicStage(const Placement& placement) {
    m_stages.RunMosaic(&m_gpu.outputFrame, &m_gpu.effectTargetFrame, placement.coords);
}

// The output frame 1:1 into its rectangle of the canvas, turned, mirrored,
// flipped and cropped by the texture coordinates.
void PaintPipeline::DrawIntoCanvas(DX11Canvas* canvas, const Placement& placement) {
    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> output = TextureOf(m_gpu.outputFrame.Get(), &qr);
    if (!output) return;
    m_device.Draw(output.Get(), placement.coords, canvas->View(), placement.dest, placement.canvasSize,
                  placement.canvasSize, nullptr, m_settings.blendingOn.load());
}

void PaintPipeline::ReleaseDeviceObjects() { m_gpu = DeviceObjects(); }

}  // namespace OrvaMediaAPI::Impl
