// The one drawing sequence every pass shares: a quad of four vertices drawn
// as a triangle strip with TEXTUREMAPVS and one pixel program, with the
// render target and blend state it found restored after.
// Callers keep their own messages and result codes.
#pragma once

#include <d3d11.h>

#include <array>
#include <cstddef>

#include "frame/ComPtr.h"

namespace OrvaMediaAPI::Impl {

struct QuadVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 20, "20-byte vertices");
static_assert(offsetof(QuadVertex, u) == 12, "texture coordinate at byte 12");

using Quad = std::array<QuadVertex, 4>;

struct QuadPass {
    ID3D11InputLayout* layout = nullptr;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11Buffer* vertices = nullptr;
    UINT stride = sizeof(QuadVertex);
    ID3D11ShaderResourceView* const* views = nullptr;  // t0, t1, ...
    UINT viewCount = 0;
    ID3D11Buffer* constants = nullptr;  // pixel program b0, optional
    ID3D11RenderTargetView* target = nullptr;
    // A program with several outputs: buffers at b0, b1, ... in place of
    // `constants`, targets for SV_TARGET0, 1, ... in place of `target`.
    ID3D11Buffer* const* constantSet = nullptr;
    UINT constantCount = 0;
    ID3D11RenderTargetView* const* targets = nullptr;
    UINT targetCount = 0;
    D3D11_VIEWPORT viewport = {};
    // Bound even when null (no blending), so a state the host or another
    // component left bound cannot mix into the pass; the previous state
    // comes back after.
    ID3D11BlendState* blend = nullptr;
};

// A component's own TEXTUREMAPVS, its layout and the vertex buffer it draws:
// what every one of its passes shares.
struct QuadGeometry {
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ID3D11Buffer* vertices = nullptr;
};

class QuadDrawer {
public:
    // Strip order: top-left, top-right, bottom-left, bottom-right. Positions in
    // clip space (x right, y up), texture coordinates (u right, v down).
    static Quad MakeQuad(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1);
    // The whole target, the whole texture.
    static Quad FullQuad() { return MakeQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f); }

    // An immutable vertex buffer of `size` bytes.
    static HRESULT CreateVertexBuffer(ID3D11Device* device, const void* vertices, UINT size, ComPtr<ID3D11Buffer>* buffer);
    static HRESULT CreateVertexBuffer(ID3D11Device* device, const Quad& quad, ComPtr<ID3D11Buffer>* buffer) {
        return CreateVertexBuffer(device, quad.data(), sizeof(Quad), buffer);
    }

    // A view of the texture's mip 0 in its own format, for slot t0.
    static HRESULT CreateSourceView(ID3D11Device* device, ID3D11Texture2D* texture,
                                    ComPtr<ID3D11ShaderResourceView>* view);
    // A 2D render-target view of mip 0 in `format`.
    static HRESULT CreateTargetView(ID3D11Device* device, ID3D11Texture2D* texture, DXGI_FORMAT format,
                                    ComPtr<ID3D11RenderTargetView>* view);

    // Colour = source * source alpha + target * (1 - source alpha), alpha =
    // source alpha: how overlays and the blended final draw mix.
    static HRESULT CreateAlphaBlendState(ID3D11Device* device, ComPtr<ID3D11BlendState>* state);

    static D3D11_VIEWPORT Viewport(float width, float height, float left = 0.0f, float top = 0.0f);

    // One pixel program reading `source` at t0 into `target` over a viewport
    // of `width` x `height`; constants and blend state are set on the result.
    static QuadPass Pass(const QuadGeometry& geometry, ID3D11PixelShader* program,
                         ID3D11ShaderResourceView* const* source, ID3D11RenderTargetView* target, float width,
                         float height);

    // Binds the pass, draws, unbinds its views and restores the render target
    // and blend state. Call under the device's multithread protection.
    static void Draw(ID3D11DeviceContext* context, const QuadPass& pass);
};

}  // namespace OrvaMediaAPI::Impl
