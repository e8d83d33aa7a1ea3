// Turns the newest input frame into pixels of a canvas: converts it between
// SDR and HDR10 and deinterlaces it when needed, places it, scales it into
// the output frame, runs the effect array on it and draws it into the canvas
// turned, mirrored, flipped and cropped as the settings say. The steps
// themselves are m_pipeline's; the presenter holds the slots, the settings,
// the effect array and the device events.
//
// Locks: m_lock covers painting, device events and the settings; m_inputLock
// only the frame hand-over, so frames can arrive while a paint runs. m_lock
// is taken in turn, so a setter waits for at most the paint under way even
// while another thread paints in a loop. Order:
// m_lock, then m_inputLock, then the device's multithread protection. The
// pipeline runs under m_lock and never takes m_inputLock. The host is asked
// to repaint only once m_lock is released.
#pragma once

#include <d3d11.h>

#include <mutex>

#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "IPresentationContext.h"
#include "IHostServices.h"
#include "IVideoDevice.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/FairMutex.h"
#include "frame/LoggerHolder.h"
#include "image/DX11Canvas.h"
#include "present/EffectArray.h"
#include "present/PaintPipeline.h"
#include "present/PicturePlacement.h"
#include "present/PresenterDevice.h"
#include "present/PresenterPasses.h"
#include "present/PresenterSettings.h"
#include "present/PresenterStages.h"

namespace OrvaMediaAPI::Impl {

class DX11Presenter final : public ComObject<IImagePresenter, IPresentLayer> {
public:
    static int32_t CreateInstance(LoggerHolder logger, IPresentationContext* context, IImagePresenter** presenter);

    DX11Presenter(LoggerHolder logger, IPresentationContext* context, int32_t* result);

    // IImagePresenter
    int32_t ORVA_CALL SetAlphaBlend(uint32_t enable) override;
    int32_t ORVA_CALL AddImageEffect(int32_t index, IImageEffect* effect) override;
    int32_t ORVA_CALL RemoveImageEffect(IImageEffect* effect) override;
    int32_t ORVA_CALL ClearInputFrame() override;
    int32_t ORVA_CALL Invalidate() override;
    int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) override;
    int32_t ORVA_CALL SetInputFrame(IImageFrameSource* source, uint32_t invalidateFlags) override;
    int32_t ORVA_CALL SetDisplayMode(uint32_t mode) override;
    int32_t ORVA_CALL SetRotation(uint32_t rotation) override;
    int32_t ORVA_CALL SetMirror(uint32_t enable) override;
    int32_t ORVA_CALL SetFlip(uint32_t enable) override;
    int32_t ORVA_CALL EnableSuperResolution(uint32_t enable) override;
    int32_t ORVA_CALL GetDisplayRect(int32_t canvasWidth, int32_t canvasHeight, RECT* rect) override;
    int32_t ORVA_CALL SetAutoEnhance(uint32_t enable, uint32_t animate, IAutoEnhanceCallback* companion) override;
    int32_t ORVA_CALL AddMosaicArea(const RECT* area) override;
    int32_t ORVA_CALL ClearMosaicAreas() override;

    // IPresentLayer
    void ORVA_CALL OnDeviceLost() override;
    void ORVA_CALL OnDeviceReset() override;
    int32_t ORVA_CALL Paint(ICanvas* canvas) override;

    // Largest effect-array index accepted; the array grows to index + 1.
    static constexpr int32_t kMaxEffectIndex = EffectArray::kMaxIndex;

protected:
    void* FindInterface(REFIID iid) override;

private:
    // The slots' bodies, run inside the slot boundary.
    int32_t _Paint(ICanvas* canvas);
    int32_t _AddImageEffect(int32_t index, IImageEffect* effect);
    void _OnDeviceLost();
    void _OnDeviceReset();

    ~DX11Presenter() override;

    // The frame to paint: the newly activated one, or the last one again.
    int32_t GetInputFrame(ComPtr<IImageFrame>* frame);

    LoggerHolder m_logger;
    ComPtr<IHostServices> m_spHostServices;
    ComPtr<IInvalidateSink> m_spInvalidateSink;
    ComPtr<IVideoDevice> m_spVideoDevice;
    PresenterDevice m_device{m_logger};
    PresenterPasses m_passes{m_logger, m_device};
    PresenterStages m_stages{m_logger, m_device};
    PresenterSettings m_settings;

    FairMutex m_lock;
    ComPtr<IImageFrameSource> m_spFrameSource;
    bool m_framePending = false;
    // A frame source's unusable aspect ratio is logged once, not per frame.
    bool m_aspectRatioReported = false;
    ComPtr<IImageFrame> m_spInputFrame;
    EffectArray m_effects;
    PaintPipeline m_pipeline{m_logger, m_spHostServices, m_device, m_passes, m_stages, m_effects, m_settings};
    std::mutex m_inputLock;
};

}  // namespace OrvaMediaAPI::Impl
