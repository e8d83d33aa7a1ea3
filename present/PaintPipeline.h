// The steps that turn the presenter's input frame into pixels of a canvas:
// the HDR/SDR and inverse-telecine passes, the placement, the copy or scale
// into the output frame, the effect array and the mosaic, and the final draw.
// Keeps the frames the passes and stages draw into from one paint to the
// next. Owned by the presenter and used under its lock.
#pragma once

#include <d3d11.h>

#include <optional>

#include "IHostServices.h"
#include "IImageFrame.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "image/DX11Canvas.h"
#include "present/EffectArray.h"
#include "present/PicturePlacement.h"
#include "present/PresenterDevice.h"
#include "present/PresenterPasses.h"
#include "present/PresenterSettings.h"
#include "present/PresenterStages.h"

namespace OrvaMediaAPI::Impl {

class PaintPipeline {
public:
    PaintPipeline(const LoggerHolder& logger, const ComPtr<IHostServices>& hostServices, const PresenterDevice& device,
                  PresenterPasses& passes, PresenterStages& stages, const EffectArray& effects,
                  const PresenterSettings& settings)
        : m_logger(logger),
          m_hostServices(hostServices),
          m_device(device),
          m_passes(passes),
          m_stages(stages),
          m_effects(effects),
          m_settings(settings) {}

    // Paints `input` into `canvas`, which the caller has checked against the
    // presenter's device. A frame of another device is not drawn.
    int32_t Paint(IImageFrame* input, DX11Canvas* canvas);

    // The frame the picture is scaled into; null before the first paint.
    IImageFrame* OutputFrame() const { return m_gpu.outputFrame.Get(); }

    // Drops the kept frames: on device loss and at teardown.
    void ReleaseDeviceObjects();

private:
    // The texture Paint draws from at each step, with its description.
    struct Picture {
        ComPtr<ID3D11Texture2D> texture;
        D3D11_TEXTURE2D_DESC desc = {};
        bool fromPass = false;  // a pass's frame, not the input frame's own texture
    };
    // Where the picture goes in the canvas and how it is sampled there.
    struct Placement {
        RECT dest = {};
        SIZE size = {};  // of dest: the output frame's size
        SIZE canvasSize = {};
        TexCoordSet coords = {};
        bool quarterTurn = false;
    };

    // A frame that still holds its planes, drawn from them straight into the
    // canvas when nothing needs its RGB picture. False leaves the frame to
    // the steps below.
    // `run` gets the enabled effects once they are asked for, so that the
    // two-pass route does not ask the host's effects again.
    bool DrawPlanes(IImageFrame* input, DX11Canvas* canvas, std::optional<EffectArray::Run>* run, int32_t* result);
    // The steps of Paint, in their order.
    int32_t Deinterlace(IImageFrame* input, Picture* picture);
    static bool NeedsHdrSdrPass(DXGI_FORMAT format, DXGI_FORMAT canvasFormat);
    int32_t ConvertForCanvas(IImageFrame* input, IImageFrame* source, DXGI_FORMAT canvasFormat, Picture* picture,
                             int32_t* result);
    void UsePassResult(IImageFrame* target, Picture* picture);
    bool PlaceInCanvas(IImageFrame* input, DX11Canvas* canvas, Placement* placement) const;
    bool CanDrawStraight(const Picture& picture, const Placement& placement, const EffectArray::Run& run);
    int32_t DrawStraight(IImageFrame* input, const Picture& picture, DX11Canvas* canvas, const Placement& placement);
    int32_t FilterInputIntoOutputFrame(IImageFrame* input, const Picture& picture, SIZE size,
                                       const EffectArray::Run& run, bool* filtered);
    int32_t ScaleIntoOutputFrame(const Picture& picture, SIZE size);
    void CopyFrameAttributes(IImageFrame* input);
    int32_t RunEffectStage(const EffectArray::Run& run, SIZE size, DXGI_FORMAT format);
    void RunMosaicStage(const Placement& placement);
    void DrawIntoCanvas(DX11Canvas* canvas, const Placement& placement);

    const LoggerHolder& m_logger;
    const ComPtr<IHostServices>& m_hostServices;
    const PresenterDevice& m_device;
    PresenterPasses& m_passes;
    PresenterStages& m_stages;
    const EffectArray& m_effects;
    const PresenterSettings& m_settings;

    // The kept frames, in the order they are let go; released by assigning
    // an empty one.
    struct DeviceObjects {
        ComPtr<IImageFrame> effectTargetFrame;
        ComPtr<IImageFrame> outputFrame;
        // Targets of the inverse-telecine and HDR/SDR passes.
        ComPtr<IImageFrame> deinterlacedFrame;
        ComPtr<IImageFrame> convertedFrame;
    };
    DeviceObjects m_gpu;
};

}  // namespace OrvaMediaAPI::Impl
