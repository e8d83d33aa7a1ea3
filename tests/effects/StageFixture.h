// The presenter's built-in stages on a real device: a recording logger, the
// module loaded for its programs, textures made from CPU pictures and read
// back as CPU pictures.
#pragma once

#include <gtest/gtest.h>

#include <d3d11.h>

#include <string>

#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "tests/support/CpuPicture.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"

namespace OrvaTest {

class StageFixture : public ::testing::Test {
protected:
    void SetUp() override;

    OrvaMediaAPI::Impl::LoggerHolder Logger() const;
    OrvaPlayer::Host::RecordingLogger& Log() const { return m_logging.Logger(); }
    // A level-1 message with exactly this text from this source file and
    // operation (the part after "OrvaMediaAPI::Impl::").
    ::testing::AssertionResult LoggedError(const wchar_t* file, const std::wstring& operation,
                                           const std::wstring& text) const;

    // A shader-resource and render-target texture (B8G8R8A8 unless told).
    ComPtr<ID3D11Texture2D> Texture(const CpuPicture& picture, D3DTestDevice* gpu = nullptr);
    ComPtr<ID3D11Texture2D> Blank(int width, int height, D3DTestDevice* gpu = nullptr,
                                  DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM);
    CpuPicture Read(ID3D11Texture2D* texture, D3DTestDevice* gpu = nullptr);

    D3DTestDevice m_gpu;
    OrvaTest::HostLogging m_logging;
};

}  // namespace OrvaTest
