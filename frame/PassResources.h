// The small GPU objects every pass makes the same way: views over a whole 2D
// texture (mip 0) and dynamic constant buffers written with discard. Callers
// keep their own messages and result codes.
#pragma once

#include <d3d11.h>

#include <cstddef>

#include "frame/ComPtr.h"

namespace OrvaMediaAPI::Impl {

// DXGI_FORMAT_UNKNOWN takes the texture's own format.
HRESULT CreateTextureView(ID3D11Device* device, ID3D11Texture2D* texture, DXGI_FORMAT format,
                          ComPtr<ID3D11ShaderResourceView>* view);
HRESULT CreateTargetView(ID3D11Device* device, ID3D11Texture2D* texture, DXGI_FORMAT format,
                         ComPtr<ID3D11RenderTargetView>* view);

// Dynamic usage, bound as a constant buffer, CPU write access.
HRESULT CreateConstantBuffer(ID3D11Device* device, UINT size, ComPtr<ID3D11Buffer>* buffer);
// Maps with write-discard and copies `size` bytes in. Call under the
// device's multithread protection.
HRESULT WriteConstantBuffer(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const void* data, size_t size);

}  // namespace OrvaMediaAPI::Impl
