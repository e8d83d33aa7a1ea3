// Auto enhance: stretches the picture's levels between a black and a white
// point found in a live histogram, with an optional wipe when switched. The
// presenter draws each frame scaled into the 512 x 512 analysis texture
// (through AnalysisView), calls Process, which reads it back, analyses it and
// leaves the program's constants bound at pixel slot b0, and then draws the
// frame with PixelShader. A member of the presenter, called under its lock.
#pragma once

#include <d3d11.h>

#include <cstdint>

#include "effects/AutoEnhanceConstants.h"
#include "effects/LevelAnalysis.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11AutoEnhance {
public:
    static constexpr int32_t kAnalysisSize = 512;

    explicit DX11AutoEnhance(LoggerHolder logger);
    DX11AutoEnhance(const DX11AutoEnhance&) = delete;
    DX11AutoEnhance& operator=(const DX11AutoEnhance&) = delete;
    ~DX11AutoEnhance();

    // ERR_NO_DEVICE for a null device. A device other than the held one
    // (after a reset) drops everything made on the old one first. Cheap once
    // initialised.
    int32_t Initialize(ID3D11Device* device);
    void SetEnabled(bool enabled) { m_analysis.SetEnabled(enabled); }
    // Makes the analysis texture (with its view) and the readback texture.
    int32_t CreateBeAnalyzedTexture();
    // Analyses what was drawn into the analysis rectangle and binds the
    // constants; ERR_NOT_INITIALIZED before Initialize and
    // CreateBeAnalyzedTexture.
    int32_t Process();

    ID3D11PixelShader* PixelShader() const { return m_gpu.pixelShader.Get(); }
    // The constants the last successful Process wrote, for PixelShader.
    ID3D11Buffer* Constants() const { return m_gpu.constantBuffer.Get(); }
    ID3D11RenderTargetView* AnalysisView() const { return m_gpu.analysisView.Get(); }
    RECT AnalysisRect() const { return m_analysisRect; }
    bool IsInitialized() const { return m_initialized; }
    // Exactly 1 once a switch-on wipe has ended, exactly 0 once a switch-off
    // one has.
    float Split() const { return m_levels.split; }
    bool IsActive() { return m_analysis.IsActive(); }
    void SetAnimate(bool animate) { m_animate = animate; }
    bool Animate() const { return m_animate; }
    int32_t BlackLevel() const { return m_levels.black; }
    int32_t WhiteLevel() const { return m_levels.white; }

    // Drops every object made on the device (a lost device); the switch and
    // the analysis state stay.
    void ReleaseDeviceObjects();

private:
    // Everything made on the device, in the order it is let go; released by
    // assigning an empty one.
    struct DeviceObjects {
        ComPtr<ID3D11Buffer> constantBuffer;
        ComPtr<ID3D11Texture2D> analysisTexture;
        ComPtr<ID3D11Texture2D> readbackTexture;
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11RenderTargetView> analysisView;
        ComPtr<ID3D11PixelShader> pixelShader;
    };

    DeviceObjects m_gpu;
    LoggerHolder m_logger;
    LevelAnalysis m_analysis;
    LevelAnalysis::Levels m_levels;
    bool m_initialized = false;
    bool m_animate = false;
    const RECT m_analysisRect{0, 0, kAnalysisSize, kAnalysisSize};
};

}  // namespace OrvaMediaAPI::Impl
