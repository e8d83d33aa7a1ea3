// The presenter's Direct3D device and the objects every one of its passes
// draws with (TEXTUREMAPVS with its layout, TEXTUREMAPPS, the blend state),
// with the two steps each pass is built from: making a target frame and
// drawing one quad. Used under the presenter's lock.
#pragma once

#include <d3d11.h>

#include "IImageFrame.h"
#include "frame/ComPtr.h"
#include "frame/QuadDrawer.h"
#include "frame/LoggerHolder.h"
#include "image/DX11ImageFrame.h"
#include "present/PicturePlacement.h"

namespace OrvaMediaAPI::Impl {

class PresenterDevice {
public:
    explicit PresenterDevice(const LoggerHolder& logger) : m_logger(logger) {}

    // Holds the device and takes its immediate context.
    void Attach(ComPtr<ID3D11Device> device);
    // Releases every object, the device last.
    void ReleaseDeviceObjects();

    ID3D11Device* Device() const { return m_gpu.device.Get(); }
    ID3D11DeviceContext* Context() const { return m_gpu.context.Get(); }

    int32_t CreateDeviceResources();

    // Keeps the slot's frame when it already has this size and format.
    int32_t PrepareTargetFrame(SIZE size, ComPtr<IImageFrame>* slot, DXGI_FORMAT format) const;
    // The same for a frame a paint needs: a failure is also logged as Paint's.
    int32_t PrepareFrameForPaint(SIZE size, ComPtr<IImageFrame>* slot, DXGI_FORMAT format) const;
    // One quad from `source` into `dest` of a target of `targetSize`; a null
    // pixel program means TEXTUREMAPPS. A source made on another device
    // draws nothing and counts as done. Failures are logged under `function`,
    // or under Draw's own name. `constants`, when given, go to pixel slot b0.
    int32_t Draw(ID3D11Texture2D* source, const TexCoordSet& coords, ID3D11RenderTargetView* target, const RECT& dest,
                 SIZE targetSize, SIZE viewportSize, ID3D11PixelShader* pixelShader, bool blend,
                 const wchar_t* function = nullptr, ID3D11Buffer* constants = nullptr) const;

    // The quad Draw draws: `dest` of a target of `targetSize` in clip space,
    // with the corners' texture coordinates.
    static Quad PlacedQuad(const TexCoordSet& coords, const RECT& dest, SIZE targetSize);
    // The blend state of a blended draw.
    ID3D11BlendState* BlendState() const { return m_gpu.blendState.Get(); }

    ID3D11InputLayout* InputLayout() const { return m_gpu.inputLayout.Get(); }
    ID3D11VertexShader* TextureMapVS() const { return m_gpu.textureMapVS.Get(); }
    ID3D11PixelShader* TextureMapPS() const { return m_gpu.textureMapPS.Get(); }

private:
    const LoggerHolder& m_logger;
    // Everything made on the device, in the order it is let go, the device
    // last; released by assigning an empty one.
    struct DeviceObjects {
        ComPtr<ID3D11BlendState> blendState;
        ComPtr<ID3D11PixelShader> textureMapPS;
        ComPtr<ID3D11VertexShader> textureMapVS;
        ComPtr<ID3D11InputLayout> inputLayout;
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11Device> device;
    };

    DeviceObjects m_gpu;
};

}  // namespace OrvaMediaAPI::Impl
