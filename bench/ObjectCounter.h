// Counts the GPU objects a device makes while the counter lives: its
// CreateTexture2D, CreateBuffer, CreateShaderResourceView and
// CreateRenderTargetView slots are patched (every device of the process
// shares the table, so the module's calls are counted too).
#pragma once

#include <d3d11.h>

#include <memory>

namespace OrvaTest {
class VtablePatch;
}

namespace OrvaBench {

class ObjectCounter {
public:
    explicit ObjectCounter(ID3D11Device* device);
    ObjectCounter(const ObjectCounter&) = delete;
    ObjectCounter& operator=(const ObjectCounter&) = delete;
    ~ObjectCounter();

    // Made since the counter was made or last reset: textures, and views
    // and buffers.
    static int Textures();
    static int ViewsAndBuffers();
    static void Reset();

private:
    std::unique_ptr<OrvaTest::VtablePatch> m_patches[4];
};

}  // namespace OrvaBench
