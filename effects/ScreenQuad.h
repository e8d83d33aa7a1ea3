// The full-target quad of the doubling network, drawn at the size of the
// branch images ((W + 2) div 2 x (H + 1), one pixel per two texel corners
// of a row of the input) or at the doubled size (2W x 2H).
#pragma once

#include <d3d11.h>

#include <cstdint>

#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class ScreenQuad {
public:
    explicit ScreenQuad(LoggerHolder logger);
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    // Makes the quad, the vertex program and its layout on `device` (which
    // must not be null) for an input of width x height.
    int32_t init(ID3D11Device* device, int32_t width, int32_t height);

    // What one draw binds besides the quad itself.
    struct Inputs {
        ID3D11PixelShader* pixelShader = nullptr;
        ID3D11ShaderResourceView* const* views = nullptr;
        UINT viewCount = 0;
        ID3D11Buffer* constants = nullptr;
        ID3D11RenderTargetView* target = nullptr;
        // Several outputs at once: buffers at b0, b1, ..., one target per output.
        ID3D11Buffer* const* constantSet = nullptr;
        UINT constantCount = 0;
        ID3D11RenderTargetView* const* targets = nullptr;
        UINT targetCount = 0;
    };
    // Draws the quad over the doubled viewport or the branch one; the render
    // target bound before comes back after. Call under the device's
    // multithread protection.
    void draw(bool doubled, const Inputs& inputs);

    void ReleaseDeviceObjects();

private:
    // Everything made on the device, in the order it is let go; released by
    // assigning an empty one.
    struct DeviceObjects {
        ComPtr<ID3D11InputLayout> inputLayout;
        ComPtr<ID3D11VertexShader> vertexShader;
        ComPtr<ID3D11Buffer> vertexBuffer;
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11Device> device;
    };

    DeviceObjects m_gpu;
    LoggerHolder m_logger;
    int32_t m_width = 0;
    int32_t m_height = 0;
    D3D11_VIEWPORT m_branchViewport = {};
    D3D11_VIEWPORT m_doubleViewport = {};
};

}  // namespace OrvaMediaAPI::Impl
