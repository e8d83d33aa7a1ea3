// Blends a rectangle of an overlay frame (a subtitle, an on-screen picture)
// into a rectangle of a target frame by the overlay's own alpha. An HDR10
// target (R10G10B10A2) gets the 8-bit overlay converted into HDR10 signal
// space first, so it shows at SDR white (200 cd/m2) in the HDR picture.
//
// AlphaBlend restores the render target and blend state it found, so it can
// run between other drawing on the shared context.
#pragma once

#include <d3d11.h>

#include <mutex>

#include "IImageCompositor.h"
#include "IVideoDevice.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11ImageCompositor final : public ComObject<IImageCompositor> {
public:
    static int32_t CreateInstance(LoggerHolder logger, IVideoDevice* device, IImageCompositor** compositor);

    DX11ImageCompositor(LoggerHolder logger, IVideoDevice* device, int32_t* result);

    // IVideoDeviceEventCallback
    void ORVA_CALL OnDeviceLost() override;
    void ORVA_CALL OnDeviceReset() override;

    // IImageCompositor
    int32_t ORVA_CALL AlphaBlend(IImageFrame* source, const RECT* sourceRect, IImageFrame* target,
                                 const RECT* targetRect) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    ~DX11ImageCompositor() override;

    void _OnDeviceReset();
    int32_t _AlphaBlend(IImageFrame* source, const RECT* sourceRect, IImageFrame* target, const RECT* targetRect);

    // B8G8R8A8 source into the HDR10 signal space of the overlay copy
    // through SDR2HDRPS.
    int32_t SDRtoHDR(IImageFrame* source, IImageFrame* target);
    // One quad over the whole viewport's target with `blend` bound (null:
    // no blending); the render target and blend state found come back after.
    void DrawQuad(ID3D11PixelShader* program, ID3D11Buffer* vertices, ID3D11ShaderResourceView* source,
                  ID3D11RenderTargetView* target, SIZE viewport, ID3D11BlendState* blend);
    // The HDR10 copy of an overlay of this size, kept while the size stays.
    int32_t PrepareHdrOverlay(SIZE size);
    int32_t LoadTextureMapShader();
    int32_t LoadSDRtoHDRPixelShader();
    int32_t CreateBlendState();

    std::mutex m_lock;
    LoggerHolder m_logger;
    ComPtr<IVideoDevice> m_spVideoDevice;
    // What a lost device takes, in the order it is let go; released by
    // assigning an empty one. The context is asked for again on a reset.
    struct DeviceObjects {
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11VertexShader> textureMapVS;
        ComPtr<ID3D11InputLayout> inputLayout;
        ComPtr<ID3D11PixelShader> textureMapPS;
        ComPtr<ID3D11PixelShader> sdrToHdrPS;
        ComPtr<ID3D11BlendState> blendState;
        ComPtr<IImageFrame> hdrOverlay;
    };
    DeviceObjects m_gpu;
    ComPtr<ID3D11DeviceContext> m_spContext;
};

}  // namespace OrvaMediaAPI::Impl
