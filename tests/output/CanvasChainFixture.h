// A canvas chain on a real 1280 x 720 window, made from the test's own video
// device, with a recording logger; plus a spare swap chain whose table the
// fault injections patch.
#pragma once

#include <gtest/gtest.h>

#include <d3d11.h>
#include <dxgi1_2.h>

#include <memory>
#include <string>
#include <vector>

#include "ICanvasChain.h"
#include "IVideoDevice.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "image/DX11Canvas.h"
#include "tests/support/HostLogging.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

class CanvasChainFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    void SetUp() override;
    void TearDown() override;

    // BeginPresent; the canvas is null unless the result is 0.
    ComPtr<OrvaMediaAPI::ICanvas> Begin(int32_t* result = nullptr);
    static OrvaMediaAPI::Impl::DX11Canvas* Dx11(OrvaMediaAPI::ICanvas* canvas);
    static D3D11_TEXTURE2D_DESC TargetDesc(OrvaMediaAPI::ICanvas* canvas);
    // The Direct3D device the video device hands out now.
    ComPtr<ID3D11Device> Device() const;
    ID3D11DeviceContext* Context() const;
    // Any real swap chain: all of them share one table.
    IDXGISwapChain1* Sample();

    void DeviceLostAndReset();

    // Texts logged so far, and where one sits (npos when absent).
    std::vector<std::wstring> Texts() const { return m_logging.Logger().Texts(); }
    size_t Count(const std::wstring& text) const;
    uint32_t LevelOf(const std::wstring& text) const;

    OrvaPlayer::Host::HostWindow m_window{kWidth, kHeight};
    HostLogging m_logging;
    ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
    ComPtr<OrvaMediaAPI::ICanvasChain> m_chain;

private:
    std::unique_ptr<OrvaPlayer::Host::HostWindow> m_sampleWindow;
    ComPtr<IDXGISwapChain1> m_sample;
    mutable ComPtr<ID3D11DeviceContext> m_context;
};

}  // namespace OrvaTest
