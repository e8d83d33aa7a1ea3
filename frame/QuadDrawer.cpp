/*
 * Draws textured quads with Direct3D 11 and makes the objects such a draw needs. A caller builds a
 * vertex buffer from MakeQuad, creates its views, fills a QuadPass (Pass covers the common case of
 * one source and one target) and gives it to Draw. The class keeps no state of its own: everything
 * travels in the QuadPass, which borrows its pointers, so the caller must keep those objects alive
 * until Draw returns.
 */
#include "frame/QuadDrawer.h"

namespace OrvaMediaAPI::Impl {

// As a strip the four corners form two triangles, 0-1-2 and 1-2-3. The full quad gives (-1,1),
// (1,1), (-1,-1), (1,-1), whose first triangle runs clockwise, the front face under the default
// rasterizer state. Swapping only top and bottom reverses the winding, and that state would cull
// the quad; to flip the image, swap v0 and v1.
Quad QuadDrawer::MakeQuad(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1) {
    return Quad{{
        {left, top, 0.0f, u0, v0},
        {right, top, 0.0f, u1, v0},
        {left, bottom, 0.0f, u0, v1},
        {right, bottom, 0.0f, u1, v1},
    }};
}

HRESULT QuadDrawer::CreateVertexBuffer(ID3D11Device* device, const void* vertices, UINT size, ComPtr<ID3D11Buffer>* buffer) {
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = size;
    // Immutable buffers must get their contents at creation and cannot be written later, so a
    // changed quad needs a new buffer.
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    D3D11_SUBRESOURCE_DATA data = {};
    data.pSysMem = vertices;
    return device->CreateBuffer(&desc, &data, buffer->ReleaseAndGetAddressOf());
}

HRESULT QuadDrawer::CreateSourceView(ID3D11Device* device, ID3D11Texture2D* texture,
                                     ComPtr<ID3D11ShaderResourceView>* view) {
    D3D11_TEXTURE2D_DESC textureDesc = {};
    texture->GetDesc(&textureDesc);
    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    // A shader resource view needs a fully typed format, so a texture created typeless cannot be
    // viewed this way. The texture must also have been created with the shader-resource bind flag.
    desc.Format = textureDesc.Format;
    desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MostDetailedMip = 0;
    desc.Texture2D.MipLevels = 1;
    return device->CreateShaderResourceView(texture, &desc, view->ReleaseAndGetAddressOf());
}

HRESULT QuadDrawer::CreateTargetView(ID3D11Device* device, ID3D11Texture2D* texture, DXGI_FORMAT format,
                                     ComPtr<ID3D11RenderTargetView>* view) {
    D3D11_RENDER_TARGET_VIEW_DESC desc = {};
    desc.Format = format;
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = 0;
    return device->CreateRenderTargetView(texture, &desc, view->ReleaseAndGetAddressOf());
}

HRESULT QuadDrawer::CreateAlphaBlendState(ID3D11Device* device, ComPtr<ID3D11BlendState>* state) {
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = FALSE;
    desc.IndependentBlendEnable = FALSE;
    desc.RenderTarget[0].BlendEnable = TRUE;
    desc.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    desc.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    desc.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    desc.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    desc.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
    desc.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    desc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    return device->CreateBlendState(&desc, state->ReleaseAndGetAddressOf());
}

D3D11_VIEWPORT QuadDrawer::Viewport(float width, float height, float left, float top) {
    D3D11_VIEWPORT viewport = {};
    viewport.TopLeftX = left;
    viewport.TopLeftY = top;
    viewport.Width = width;
    viewport.Height = height;
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    return viewport;
}

QuadPass QuadDrawer::Pass(const QuadGeometry& geometry, ID3D11PixelShader* program,
                          ID3D11ShaderResourceView* const* source, ID3D11RenderTargetView* target, float width,
                          float height) {
    QuadPass pass;
    pass.layout = geometry.layout;
    pass.vertexShader = geometry.vertexShader;
    pass.pixelShader = program;
    pass.vertices = geometry.vertices;
    // Stores the address of the caller's view pointer, not the view itself, so that variable must
    // outlive the Draw call as well.
    pass.views = source;
    pass.viewCount = 1;
    pass.target = target;
    pass.viewport = Viewport(width, height);
    return pass;
}

// Only the blend state, render target slot 0 and the depth view are put back. Shaders, input
// layout, vertex buffer, topology, viewport and constant buffers stay as this pass set them, so
// later code must bind its own. Samplers are not touched here and come from whatever the context
// already holds.
void QuadDrawer::Draw(ID3D11DeviceContext* context, const QuadPass& pass) {
    ComPtr<ID3D11RenderTargetView> previousTarget;
    ComPtr<ID3D11DepthStencilView> previousDepth;
    // The getters return counted references; the ComPtr locals hold them until the state is
    // restored and release them on return.
    context->OMGetRenderTargets(1, previousTarget.GetAddressOf(), previousDepth.GetAddressOf());

    ComPtr<ID3D11BlendState> previousBlend;
    FLOAT previousFactor[4] = {};
    UINT previousMask = 0;
    context->OMGetBlendState(previousBlend.GetAddressOf(), previousFactor, &previousMask);
    const FLOAT factor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    context->OMSetBlendState(pass.blend, factor, 0xFFFFFFFF);

    ID3D11RenderTargetView* target = pass.target;
    // A non-zero targetCount takes precedence and pass.target is ignored. No depth view is bound
    // in either case, so depth testing cannot reject the quad.
    if (pass.targetCount) {
        context->OMSetRenderTargets(pass.targetCount, pass.targets, nullptr);
    } else {
        context->OMSetRenderTargets(1, &target, nullptr);
    }
    context->RSSetViewports(1, &pass.viewport);

    UINT offset = 0;
    ID3D11Buffer* vertices = pass.vertices;
    context->IASetInputLayout(pass.layout);
    context->IASetVertexBuffers(0, 1, &vertices, &pass.stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(pass.vertexShader, nullptr, 0);
    context->PSSetShader(pass.pixelShader, nullptr, 0);
    if (pass.viewCount) context->PSSetShaderResources(0, pass.viewCount, pass.views);
    // With neither constantCount nor constants set, b0 keeps the buffer bound earlier.
    if (pass.constantCount) {
        context->PSSetConstantBuffers(0, pass.constantCount, pass.constantSet);
    } else if (pass.constants) {
        ID3D11Buffer* constants = pass.constants;
        context->PSSetConstantBuffers(0, 1, &constants);
    }

    context->Draw(4, 0);

    // Leave no view bound, so the next pass may render into these textures.
    if (pass.viewCount) {
        // The array is as long as the stage has slots, so it covers any valid viewCount; a pass
        // with two views clears t0 and t1 only.
        ID3D11ShaderResourceView* none[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
        context->PSSetShaderResources(0, pass.viewCount, none);
    }
    context->OMSetBlendState(previousBlend.Get(), previousFactor, previousMask);
    // Binding one target again also unbinds the others of a several-target
    // pass, which may then be read.
    ID3D11RenderTargetView* restored = previousTarget.Get();
    context->OMSetRenderTargets(1, &restored, previousDepth.Get());
}

}  // namespace OrvaMediaAPI::Impl
