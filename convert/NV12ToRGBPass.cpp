/*
 * Draws a two-plane YUV picture as RGB with one textured quad. Load, CreateQuad and SetConstants
 * fill the members that Draw hands to QuadDrawer; Draw checks none of them, so all three must have
 * succeeded first. SetConstants may be called again later to change the colours.
 */
#include "convert/NV12ToRGBPass.h"

#include "frame/ConstantBuffers.h"
#include "frame/QuadDrawer.h"

namespace OrvaMediaAPI::Impl {

ProgramOutcome NV12ToRGBPass::Load(ID3D11Device* device) {
    ProgramOutcome outcome = LoadVertexProgram(device, &m_vertexShader, &m_layout);
    if (!outcome) return outcome;
    return LoadPixelProgram(device, Programs::Nv12ToRgbPS, &m_pixelShader);
}

HRESULT NV12ToRGBPass::CreateQuad(ID3D11Device* device) {
    // The quad covers the whole target whatever its size, so one buffer serves
    // every frame.
    return QuadDrawer::CreateVertexBuffer(device, QuadDrawer::FullQuad(), &m_vertices);
}

// The first call creates the buffer already filled. A failed creation leaves the member null, so
// the next call tries to create it again instead of writing.
HRESULT NV12ToRGBPass::SetConstants(ID3D11Device* device, ID3D11DeviceContext* context,
                                    const YuvToRgbConstants& constants) {
    if (m_constants) return WriteConstantBuffer(context, m_constants.Get(), &constants, sizeof(constants));
    const HRESULT hr = CreateConstantBuffer(device, sizeof(constants), &m_constants, &constants);
    if (FAILED(hr)) m_constants = nullptr;
    return hr;
}

void NV12ToRGBPass::Draw(ID3D11DeviceContext* context, ID3D11ShaderResourceView* luma, ID3D11ShaderResourceView* chroma,
                         ID3D11RenderTargetView* target, UINT width, UINT height) const {
    // The order is fixed: luma in the first view, chroma in the second.
    ID3D11ShaderResourceView* const planes[2] = {luma, chroma};
    QuadPass pass = QuadDrawer::Pass({m_vertexShader.Get(), m_layout.Get(), m_vertices.Get()}, m_pixelShader.Get(),
                                     planes, target, static_cast<float>(width), static_cast<float>(height));
    pass.viewCount = 2;
    pass.constants = m_constants.Get();
    QuadDrawer::Draw(context, pass);
}

}  // namespace OrvaMediaAPI::Impl
