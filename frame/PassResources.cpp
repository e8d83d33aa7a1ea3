/*
 * Fills in the Direct3D 11 descriptions for views and constant buffers and hands the device's
 * HRESULT straight back to the caller. Both view functions settle their format through one helper,
 * and a constant buffer made here can be written later with the mapping function, because it is
 * created dynamic with CPU write access.
 */
#include "frame/PassResources.h"

#include <cstring>

namespace OrvaMediaAPI::Impl {

namespace {
DXGI_FORMAT ViewFormat(ID3D11Texture2D* texture, DXGI_FORMAT format) {
    if (format != DXGI_FORMAT_UNKNOWN) return format;
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    return desc.Format;
}
}  // namespace

HRESULT CreateTextureView(ID3D11Device* device, ID3D11Texture2D* texture, DXGI_FORMAT format,
                          ComPtr<ID3D11ShaderResourceView>* view) {
    // Checked first because ViewFormat may call GetDesc on the texture; on this path the caller's
    // view is not touched.
    if (!texture) return E_POINTER;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    desc.Format = ViewFormat(texture, format);
    desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MostDetailedMip = 0;
    desc.Texture2D.MipLevels = 1;
    return device->CreateShaderResourceView(texture, &desc, view->ReleaseAndGetAddressOf());
}

HRESULT CreateTargetView(ID3D11Device* device, ID3D11Texture2D* texture, DXGI_FORMAT format,
                         ComPtr<ID3D11RenderTargetView>* view) {
    if (!texture) return E_POINTER;
    D3D11_RENDER_TARGET_VIEW_DESC desc = {};
    desc.Format = ViewFormat(texture, format);
    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = 0;
    return device->CreateRenderTargetView(texture, &desc, view->ReleaseAndGetAddressOf());
}

HRESULT CreateConstantBuffer(ID3D11Device* device, UINT size, ComPtr<ID3D11Buffer>* buffer) {
    D3D11_BUFFER_DESC desc = {};
    // Direct3D 11 wants constant buffer sizes in multiples of 16, so 20 bytes of data need a size
    // of 32.
    desc.ByteWidth = size;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    return device->CreateBuffer(&desc, nullptr, buffer->ReleaseAndGetAddressOf());
}

HRESULT WriteConstantBuffer(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const void* data, size_t size) {
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Discard spares a wait for draws still reading the old contents, but leaves bytes beyond
    // `size` undefined, so callers write the whole block each time.
    const HRESULT hr = context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr)) return hr;
    std::memcpy(mapped.pData, data, size);
    context->Unmap(buffer, 0);
    return hr;
}

}  // namespace OrvaMediaAPI::Impl
