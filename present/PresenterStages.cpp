#include "present/PresenterStages.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "image/DX11ImageFrame.h"

ORVA_SOURCE_FILE(L"DX11Presenter");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kPaint = L"OrvaMediaAPI::Impl::DX11Presenter::Paint";

bool IsEmpty(const RECT& rect) {
    return static_cast<int64_t>(rect.right) - rect.left <= 0 || static_cast<int64_t>(rect.bottom) - rect.top <= 0;
}
}  // namespace

PresenterStages::PresenterStages(const LoggerHolder& logger, const PresenterDevice& device)
    : m_logger(logger), m_device(device), m_superResolution(logger), m_autoEnhance(logger), m_mosaic(logger) {}

int32_t PresenterStages::EnableSuperResolution(bool enable, IImageFrame* outputFrame) {
    if (!enable) {
        m_superResolutionOn = false;
        return 1;
    }
    if (!outputFrame || !m_device.Device()) return 0;
    const SIZE size = outputFrame->GetSize();
    const SIZE held = m_superResolution.GetSize();
    if (held.cx != size.cx || held.cy != size.cy || m_superResolution.Device() != m_device.Device()) {
        if (m_superResolution.Init(m_device.Device(), size.cx, size.cy) < 0) return 0;
    }
    m_superResolutionOn = true;
    return 1;
}

void PresenterStages::SetAutoEnhance(bool enable, bool animate, IAutoEnhanceCallback* companion) {
    const bool wasOn = m_autoEnhanceOn;
    if (enable != wasOn) m_autoEnhanceChanged = true;
    m_autoEnhanceOn = enable;
    if (companion != m_spCompanion.Get()) m_spCompanion = companion;
    // Switching off what is already off starts no transition: it would
    // enhance (or wipe out again) a picture for 60 frames nobody asked for.
    if (enable || wasOn) m_autoEnhance.SetEnabled(enable);
    m_autoEnhance.SetAnimate(animate);
}

void PresenterStages::AddMosaicArea(const RECT& area) {
    if (IsEmpty(area)) return;
    m_mosaic.AddArea(area);
    m_mosaicOn = true;
}

void PresenterStages::ClearMosaicAreas() {
    m_mosaic.ClearAreas();
    m_mosaicOn = false;
}

bool PresenterStages::LeaveOutputFrameAlone() {
    return !m_superResolutionOn && !m_mosaicOn && !m_autoEnhanceOn && !m_autoEnhance.IsActive();
}

void PresenterStages::NoteDrawWithoutStages() {
    if (m_autoEnhanceChanged) TellCompanion(false);
}

int32_t PresenterStages::DrawIntoOutputFrame(ID3D11Texture2D* picture, ID3D11RenderTargetView* view, SIZE size) {
    D3D11_TEXTURE2D_DESC desc = {};
    picture->GetDesc(&desc);
    // The network reads 8-bit pictures only; others are scaled as they are.
    // Either way auto enhance stands aside while super-resolution is on.
    if (m_superResolutionOn && desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM) return DrawDoubled(picture, desc, view, size);
    if (m_superResolutionOn) return DrawWhole(picture, view, size, nullptr);

    const bool enhanced = AnalyseForEnhancement(picture);
    if (enhanced) {
        const float split = m_autoEnhance.Split();
        if (m_autoEnhanceChanged && (split == 1.0f || split == 0.0f) && m_autoEnhanceOn) TellCompanion(true);
    } else if (m_autoEnhanceChanged) {
        TellCompanion(false);
    }
    if (!enhanced) return DrawWhole(picture, view, size, nullptr);
    // The constants are bound again with the draw: between Process and here
    // the context is free, and another pass (the companion's, another
    // thread's) may have put its own at b0.
    return DrawWhole(picture, view, size, m_autoEnhance.PixelShader(), m_autoEnhance.Constants());
}

int32_t PresenterStages::DrawWhole(ID3D11Texture2D* picture, ID3D11RenderTargetView* view, SIZE size,
                                   ID3D11PixelShader* program, ID3D11Buffer* constants) {
    const RECT whole{0, 0, size.cx, size.cy};
    const int32_t qr =
        m_device.Draw(picture, kPlainTexCoords, view, whole, size, size, program, false, nullptr, constants);
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "Draw failed: qr = " << qr;
    return qr;
}

int32_t PresenterStages::DrawDoubled(ID3D11Texture2D* picture, const D3D11_TEXTURE2D_DESC& desc,
                                     ID3D11RenderTargetView* view, SIZE size) {
    const int32_t width = static_cast<int32_t>(desc.Width), height = static_cast<int32_t>(desc.Height);
    // Set up again for a new size, and on the device of a reset.
    const SIZE held = m_superResolution.GetSize();
    if (held.cx != width || held.cy != height || m_superResolution.Device() != m_device.Device()) {
        if (m_superResolution.Init(m_device.Device(), width, height) < 0) return ERR_STAGE_RESOURCES;
    }
    // A picture whose place is exactly twice its size is doubled straight
    // into the output frame: a copy of the doubled picture would cost about
    // as much as the network's last pass.
    if (size.cx == 2 * width && size.cy == 2 * height) {
        ComPtr<ID3D11Resource> resource;
        view->GetResource(resource.GetAddressOf());
        ComPtr<ID3D11Texture2D> output;
        ORVA_GUARD(resource.As(&output) >= 0, kPaint);
        m_spDoubledFrame.Reset();
        m_superResolution.Process(picture, output.Get());
        return 0;
    }
    int32_t qr = m_device.PrepareFrameForPaint(SIZE{2 * width, 2 * height}, &m_spDoubledFrame, desc.Format);
    if (qr < 0) return qr;
    ComPtr<ID3D11Texture2D> doubled = TextureOf(m_spDoubledFrame.Get(), &qr);
    ORVA_GUARD(doubled != nullptr, kPaint);
    m_superResolution.Process(picture, doubled.Get());
    return DrawWhole(doubled.Get(), view, size, nullptr);
}

bool PresenterStages::AnalyseForEnhancement(ID3D11Texture2D* picture) {
    // While the stage is still active after switching off it finishes its
    // wipe; set up on the current device first (cheap once done).
    if (m_autoEnhanceOn || m_autoEnhance.IsActive()) {
        const int32_t qr = m_autoEnhance.Initialize(m_device.Device());
        if (qr < 0) {
            ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "AutoEnhance Initialize failed: qr = " << qr;
            return false;
        }
    }
    if (!m_autoEnhance.IsActive() || !m_autoEnhance.IsInitialized()) return false;

    int32_t qr = m_autoEnhance.CreateBeAnalyzedTexture();
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "CreateBeAnalyzedSurface failed: qr = " << qr;
        return false;
    }
    const RECT rect = m_autoEnhance.AnalysisRect();
    const SIZE size{rect.right, rect.bottom};
    qr = m_device.Draw(picture, kPlainTexCoords, m_autoEnhance.AnalysisView(), rect, size, size, nullptr, false);
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "Draw failed: qr = " << qr;
        return false;
    }
    qr = m_autoEnhance.Process();
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kPaint) << "m_autoEnhance.Process failed: qr = " << qr;
        return false;
    }
    return true;
}

void PresenterStages::TellCompanion(bool activated) {
    m_autoEnhanceChanged = false;
    if (!m_spCompanion) return;
    if (activated) {
        m_spCompanion->OnAutoEnhanceActivated();
    } else {
        m_spCompanion->OnAutoEnhanceDeactivated();
    }
}

void PresenterStages::RunMosaic(ComPtr<IImageFrame>* output, ComPtr<IImageFrame>* target, const TexCoordSet& coords) {
    if (!m_mosaicOn) return;
    m_mosaic.Initialize(m_device.Device());
    // The areas are where the viewer sees them: the texture coordinates at
    // the canvas rectangle's top-left, top-right and bottom-left corners
    // carry them back through the turn, mirror, flip and crop.
    AreaPlacement placement;
    placement.originU = coords[0].u;
    placement.originV = coords[0].v;
    placement.acrossU = coords[1].u - coords[0].u;
    placement.acrossV = coords[1].v - coords[0].v;
    placement.downU = coords[2].u - coords[0].u;
    placement.downV = coords[2].v - coords[0].v;
    // A mosaic that could not run has not written the target: the output
    // frame keeps the picture.
    if (m_mosaic.Process(output->Get(), target->Get(), placement) < 0) return;
    if (m_mosaic.AreaCount() % 2 == 1) std::swap(*output, *target);
}

void PresenterStages::ReleaseDeviceObjects() {
    m_spDoubledFrame.Reset();
    m_superResolution.ReleaseDeviceObjects();
    m_autoEnhance.ReleaseDeviceObjects();
    m_mosaic.ReleaseDeviceObjects();
}

void PresenterStages::Release() {
    m_spCompanion.Reset();
    ReleaseDeviceObjects();
}

}  // namespace OrvaMediaAPI::Impl
