#include "tests/effects/StageFixture.h"

#include "frame/MultithreadLock.h"
#include "tests/support/TextureReadback.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::LoggerHolder;
using OrvaMediaAPI::Impl::MultithreadLock;

void StageFixture::SetUp() {
    ASSERT_NE(RendererModule(), nullptr);
    ASSERT_TRUE(m_gpu.Valid());
}

LoggerHolder StageFixture::Logger() const { return LoggerHolder::FromAttributes(m_logging.Attributes()); }

ComPtr<ID3D11Texture2D> StageFixture::Texture(const CpuPicture& picture, D3DTestDevice* gpu) {
    gpu = gpu ? gpu : &m_gpu;
    return gpu->CreateTexture(UINT(picture.width), UINT(picture.height), DXGI_FORMAT_B8G8R8A8_UNORM, picture.pixels.data());
}

ComPtr<ID3D11Texture2D> StageFixture::Blank(int width, int height, D3DTestDevice* gpu, DXGI_FORMAT format) {
    gpu = gpu ? gpu : &m_gpu;
    return gpu->CreateTexture(UINT(width), UINT(height), format, nullptr);
}

CpuPicture StageFixture::Read(ID3D11Texture2D* texture, D3DTestDevice* gpu) {
    gpu = gpu ? gpu : &m_gpu;
    MultithreadLock lock(gpu->Context());
    const Readback readback = ReadTexture(gpu->Device(), gpu->Context(), texture);
    return CpuPicture::FromBytes(int(readback.width), int(readback.height), readback.bytes);
}

}  // namespace OrvaTest
