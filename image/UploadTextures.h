// The CPU-writable textures the image factory copies pictures from memory in
// through: a small ring of staging textures of the pictures' size, kept
// between pictures, so a map finds a texture whose last copy the GPU has long
// done and does not wait.
//
// Measured under Wine on llvmpipe, 1920 x 1080 B8G8R8A8, until the GPU has
// the picture: a staging texture made per picture 15-16 ms (the first map of
// a new texture waits until the device's queue has run dry, and its memory is
// faulted in page by page); one dynamic texture mapped with discard 6-8.5 ms
// (the map never waits, but the GPU copies twice: into the dynamic texture,
// then into the picture); this ring 4.5-5.5 ms. Taking the textures of
// released pictures again instead of making new ones measured no better.
// Used under the factory's lock.
#pragma once

#include <d3d11.h>

#include "frame/ComPtr.h"

namespace OrvaMediaAPI::Impl {

class UploadTextures {
public:
    // The next staging texture of the ring for a B8G8R8A8 picture of this
    // size, made when the slot is empty or of another size.
    HRESULT NextStaging(ID3D11Device* device, UINT width, UINT height, ComPtr<ID3D11Texture2D>* staging);
    // Empties the slot NextStaging gave last (after a refused map).
    void DropLastStaging();
    // Drops every texture (device loss).
    void ReleaseDeviceObjects();

private:
    static constexpr size_t kRing = 3;

    ComPtr<ID3D11Texture2D> m_staging[kRing];
    size_t m_last = kRing - 1;
};

}  // namespace OrvaMediaAPI::Impl
