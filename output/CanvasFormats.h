// Formats and bindings of the canvas chain's buffers and canvases.
#pragma once

#include <d3d11.h>

namespace OrvaMediaAPI::Impl {

inline constexpr DXGI_FORMAT kSdrCanvasFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
inline constexpr DXGI_FORMAT kHdr10CanvasFormat = DXGI_FORMAT_R10G10B10A2_UNORM;
inline constexpr UINT kCanvasBindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;

}  // namespace OrvaMediaAPI::Impl
