/*
 * Supplies the stage tests with a device, a recording logger and the way from CPU picture to
 * texture and back. SetUp asserts the module and the device first, so a test body does not run
 * without them. The texture helpers use the fixture's device unless another is passed, and a
 * texture must be read with the device that made it.
 */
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

::testing::AssertionResult StageFixture::LoggedError(const wchar_t* file, const std::wstring& operation,
                                                    const std::wstring& text) const {
    const std::wstring function = L"OrvaMediaAPI::Impl::" + operation;
    std::string seen;
    for (const auto& message : Log().Messages()) {
        // All four parts must match exactly, including line ends in the text.
        if (message.level == 1 && message.file == file && message.function == function && message.text == text)
            return ::testing::AssertionSuccess();
        // Messages that do not match are collected for the failure text; the
        // character-by-character narrowing suits plain ASCII.
        seen += " [" + std::to_string(message.level) + " " + std::string(message.file.begin(), message.file.end()) + " " +
                std::string(message.function.begin(), message.function.end()) + ": " +
                std::string(message.text.begin(), message.text.end()) + "]";
    }
    return ::testing::AssertionFailure() << "not logged; seen:" << seen;
}

ComPtr<ID3D11Texture2D> StageFixture::Texture(const CpuPicture& picture, D3DTestDevice* gpu) {
    gpu = gpu ? gpu : &m_gpu;
    return gpu->CreateTexture(UINT(picture.width), UINT(picture.height), DXGI_FORMAT_B8G8R8A8_UNORM, picture.pixels.data());
}

ComPtr<ID3D11Texture2D> StageFixture::Blank(int width, int height, D3DTestDevice* gpu, DXGI_FORMAT format) {
    gpu = gpu ? gpu : &m_gpu;
    // Without initial data the contents are undefined until something is drawn.
    return gpu->CreateTexture(UINT(width), UINT(height), format, nullptr);
}

CpuPicture StageFixture::Read(ID3D11Texture2D* texture, D3DTestDevice* gpu) {
    gpu = gpu ? gpu : &m_gpu;
    // Held across the readback, which works on the device's shared context.
    MultithreadLock lock(gpu->Context());
    const Readback readback = ReadTexture(gpu->Device(), gpu->Context(), texture);
    return CpuPicture::FromBytes(int(readback.width), int(readback.height), readback.bytes);
}

}  // namespace OrvaTest
