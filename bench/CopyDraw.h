// The reference for the paint figures: one plain full-frame copy draw (the
// module's texture-map programs, no blending), the least a pass into a
// picture of that size costs on this GPU.
#pragma once

#include <d3d11.h>

#include "frame/ComPtr.h"

namespace OrvaBench {

using OrvaMediaAPI::Impl::ComPtr;

class CopyDraw {
public:
    // Prints what failed; check Ready() before use.
    CopyDraw(ID3D11Device* device, int width, int height);

    bool Ready() const { return m_ready; }
    // Seconds per copy draw over `draws` draws after a warm-up, the targets
    // alternating (a draw that overwrites the last one's work may be
    // dropped) and the GPU drained before the clock stops.
    double SecondsPerDraw(int draws);

private:
    void Draw(int target);
    void Drain();

    ComPtr<ID3D11Device> m_device;
    ComPtr<ID3D11DeviceContext> m_context;
    ComPtr<ID3D11VertexShader> m_vertexShader;
    ComPtr<ID3D11InputLayout> m_layout;
    ComPtr<ID3D11PixelShader> m_pixelShader;
    ComPtr<ID3D11Buffer> m_vertices;
    ComPtr<ID3D11ShaderResourceView> m_source;
    ComPtr<ID3D11Texture2D> m_targets[2];
    ComPtr<ID3D11RenderTargetView> m_views[2];
    int m_width = 0, m_height = 0;
    bool m_ready = false;
};

}  // namespace OrvaBench
