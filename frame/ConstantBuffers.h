// Dynamic constant buffers the way every pass makes and fills them. Callers
// keep their own messages and result codes.
#pragma once

#include <d3d11.h>

#include <cstddef>

#include "frame/ComPtr.h"

namespace OrvaMediaAPI::Impl {

// Dynamic usage, bound as a constant buffer, CPU write access; `initial`
// (when given, `size` bytes) fills it without a map.
HRESULT CreateConstantBuffer(ID3D11Device* device, UINT size, ComPtr<ID3D11Buffer>* buffer,
                             const void* initial = nullptr);
// Maps with write-discard and copies `size` bytes in. Call under the
// device's multithread protection.
HRESULT WriteConstantBuffer(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const void* data, size_t size);

}  // namespace OrvaMediaAPI::Impl
