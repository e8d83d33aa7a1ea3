// Turns the newest input frame into pixels of a canvas: places it, scales it
// into the output frame, runs the effect array on it and draws it into the
// canvas turned, mirrored, flipped and cropped as the settings say.
//
// Locks: m_lock covers painting, device events and the settings; m_inputLock
// only the frame hand-over, so frames can arrive while a paint runs. Order:
// m_lock, then m_inputLock, then the device's multithread protection. The host
// is asked to repaint only once m_lock is released.
#pragma once

#include <d3d11.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "IPresentationContext.h"
#include "IHostServices.h"
#include "IVideoDevice.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "present/PicturePlacement.h"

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
    static constexpr int32_t kMaxEffectIndex = 255;

protected:
    void* FindInterface(REFIID iid) override;

private:
    ~DX11Presenter() override;

    int32_t CreateDeviceResources();
    // The frame to paint: the newly activated one, or the last one again.
    int32_t GetInputFrame(ComPtr<IImageFrame>* frame);
    // Keeps the slot's frame when it already has this size and format.
    int32_t PrepareTargetFrame(SIZE size, ComPtr<IImageFrame>* slot, DXGI_FORMAT format);
    int32_t Draw(ID3D11Texture2D* source, const TexCoordSet& coords, ID3D11RenderTargetView* target, const RECT& dest,
                 SIZE targetSize, SIZE viewportSize, ID3D11PixelShader* pixelShader, bool blend);
    // Scales the picture into the output frame at its destination size.
    int32_t DrawIntoOutputFrame(ID3D11Texture2D* source, SIZE size, DXGI_FORMAT format);
    void CopyFrameAttributes(IImageFrame* input);
    int32_t RunEffects(SIZE size, DXGI_FORMAT format);

    LoggerHolder m_logger;
    ComPtr<IHostServices> m_spHostServices;
    ComPtr<IInvalidateSink> m_spInvalidateSink;
    ComPtr<IVideoDevice> m_spVideoDevice;
    ComPtr<ID3D11Device> m_spDevice;
    ComPtr<ID3D11DeviceContext> m_spContext;
    ComPtr<ID3D11InputLayout> m_spInputLayout;
    ComPtr<ID3D11PixelShader> m_spTextureMapPS;
    ComPtr<ID3D11VertexShader> m_spTextureMapVS;
    ComPtr<ID3D11BlendState> m_spBlendState;

    uint32_t m_displayMode = DISPLAY_MODE_FIT;
    uint32_t m_rotation = ROTATION_NONE;
    bool m_mirror = false;
    bool m_flip = false;
    // Written without the lock by SetAlphaBlend.
    std::atomic<bool> m_blendingOn{false};

    std::mutex m_lock;
    ComPtr<IImageFrameSource> m_spFrameSource;
    bool m_framePending = false;
    ComPtr<IImageFrame> m_spInputFrame;
    std::vector<ComPtr<IImageEffect>> m_effects;
    ComPtr<IImageFrame> m_spOutputFrame;
    ComPtr<IImageFrame> m_spEffectTargetFrame;
    std::mutex m_inputLock;
};

}  // namespace OrvaMediaAPI::Impl
