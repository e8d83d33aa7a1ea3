/*
 * Creates and refills constant buffers that the CPU rewrites whole.
 */
#include "frame/ConstantBuffers.h"

#include <cstring>

namespace OrvaMediaAPI::Impl {

HRESULT CreateConstantBuffer(ID3D11Device* device, UINT size, ComPtr<ID3D11Buffer>* buffer, const void* initial) {
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = size;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    D3D11_SUBRESOURCE_DATA data = {};
    data.pSysMem = initial;
    // Direct3D does not accept a data description whose memory pointer is null, so without initial
    // contents the description itself is left out.
    return device->CreateBuffer(&desc, initial ? &data : nullptr, buffer->ReleaseAndGetAddressOf());
}

HRESULT WriteConstantBuffer(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const void* data, size_t size) {
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Discard drops the old contents, so `size` should cover everything the shader reads; a
    // partial write leaves the rest undefined.
    const HRESULT hr = context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr)) return hr;
    std::memcpy(mapped.pData, data, size);
    context->Unmap(buffer, 0);
    return hr;
}

}  // namespace OrvaMediaAPI::Impl
