/*
 * Hands out CPU-writable staging textures from a ring of slots, keeping a slot's texture while the
 * picture size stays the same; NextStaging moves the shared index on, and DropLastStaging empties
 * the slot it points to.
 */
#include "image/UploadTextures.h"

namespace OrvaMediaAPI::Impl {

namespace {

bool HasSize(ID3D11Texture2D* texture, UINT width, UINT height) {
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    return desc.Width == width && desc.Height == height;
}

}  // namespace

HRESULT UploadTextures::NextStaging(ID3D11Device* device, UINT width, UINT height, ComPtr<ID3D11Texture2D>* staging) {
    // m_last starts at 2, so the first call uses slot 0, then 1, 2 and 0 again.
    m_last = (m_last + 1) % kRing;
    ComPtr<ID3D11Texture2D>& slot = m_staging[m_last];
    if (slot && !HasSize(slot.Get(), width, height)) slot = nullptr;
    if (!slot) {
        const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, width, height, 1, 1, 0, D3D11_USAGE_STAGING,
                                         D3D11_CPU_ACCESS_WRITE);
        const HRESULT hr = device->CreateTexture2D(&desc, nullptr, slot.GetAddressOf());
        if (FAILED(hr)) {
            slot = nullptr;
            return hr;
        }
    }
    *staging = slot;
    return S_OK;
}

void UploadTextures::DropLastStaging() { m_staging[m_last] = nullptr; }

void UploadTextures::ReleaseDeviceObjects() {
    for (auto& slot : m_staging) slot = nullptr;
}

}  // namespace OrvaMediaAPI::Impl
