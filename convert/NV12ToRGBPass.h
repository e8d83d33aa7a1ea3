// The NV12TORGBPS pass: samples a luma and a chroma plane view (8-bit views
// of NV12, 16-bit views of P010) and draws RGB into a render target with
// the colour constants it was last given. Programs, input layout, the
// full-target quad and the constant buffer are made once; the owner reports
// failures in its own words.
#pragma once

#include <d3d11.h>

#include "convert/YuvToRgbConstants.h"
#include "frame/ComPtr.h"
#include "frame/ProgramLoader.h"

namespace OrvaMediaAPI::Impl {

class NV12ToRGBPass {
public:
    bool Loaded() const { return m_vertexShader && m_layout && m_pixelShader; }
    // TEXTUREMAPVS with its layout, then NV12TORGBPS; the outcome names the
    // step that failed.
    ProgramOutcome Load(ID3D11Device* device);
    bool HasQuad() const { return static_cast<bool>(m_vertices); }
    HRESULT CreateQuad(ID3D11Device* device);
    bool HasConstants() const { return static_cast<bool>(m_constants); }
    // Makes the constant buffer with `constants`, or writes them into the one
    // made before (call under the device's multithread protection then).
    HRESULT SetConstants(ID3D11Device* device, ID3D11DeviceContext* context, const YuvToRgbConstants& constants);
    // Draws the whole target of `width` x `height`, restoring the render
    // target it found. Call under the device's multithread protection.
    void Draw(ID3D11DeviceContext* context, ID3D11ShaderResourceView* luma, ID3D11ShaderResourceView* chroma,
              ID3D11RenderTargetView* target, UINT width, UINT height) const;

private:
    ComPtr<ID3D11VertexShader> m_vertexShader;
    ComPtr<ID3D11InputLayout> m_layout;
    ComPtr<ID3D11PixelShader> m_pixelShader;
    ComPtr<ID3D11Buffer> m_vertices;
    ComPtr<ID3D11Buffer> m_constants;
};

}  // namespace OrvaMediaAPI::Impl
