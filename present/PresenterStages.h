// The presenter's three built-in stages with their switches: super-resolution
// and auto enhance, one of which may scale the picture into the output frame
// in place of the plain copy, and the mosaic areas that run after the effect
// array. Used under the presenter's lock.
#pragma once

#include <d3d11.h>

#include "IAutoEnhanceCallback.h"
#include "IImageFrame.h"
#include "effects/DX11AutoEnhance.h"
#include "effects/DX11MosaicArea.h"
#include "effects/Resolution.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "present/PicturePlacement.h"
#include "present/PresenterDevice.h"

namespace OrvaMediaAPI::Impl {

class PresenterStages {
public:
    PresenterStages(const LoggerHolder& logger, const PresenterDevice& device);

    // IImagePresenter slot 14: 1 when super-resolution is on (or was switched
    // off), 0 when it could not be set up for the output frame's size.
    int32_t EnableSuperResolution(bool enable, IImageFrame* outputFrame);
    void SetAutoEnhance(bool enable, bool animate, IAutoEnhanceCallback* companion);
    // An empty rectangle is ignored.
    void AddMosaicArea(const RECT& area);
    void ClearMosaicAreas();
    bool MosaicOn() const { return m_mosaicOn; }
    // No stage draws into or reads the output frame this paint: the network
    // is off, the enhancement off with its wipe over, no mosaic area.
    bool LeaveOutputFrameAlone();
    // A paint that draws the picture without the output frame: the companion
    // learns what the plain copy would have told it.
    void NoteDrawWithoutStages();

    // Where the picture lies in the canvas this paint; the mosaic areas follow it.
    void SetReferenceRect(const RECT& dest) { m_mosaic.SetReferenceRect(dest); }
    // Draws `picture` over the whole output frame (`view`, `size`): doubled by
    // the network, enhanced, or plainly scaled. Tells the auto-enhance
    // companion when a switch has taken effect.
    int32_t DrawIntoOutputFrame(ID3D11Texture2D* picture, ID3D11RenderTargetView* view, SIZE size);
    // The mosaic on the output frame, whose corners the final draw shows
    // where `coords` say; afterwards `output` holds the newest picture.
    void RunMosaic(ComPtr<IImageFrame>* output, ComPtr<IImageFrame>* target, const TexCoordSet& coords);

    // Drops everything made on the device (a lost device); the switches and
    // the areas stay, and each stage is set up on the next device when it
    // is next used.
    void ReleaseDeviceObjects();
    // The companion and the stages (the presenter's destruction).
    void Release();

private:
    int32_t DrawDoubled(ID3D11Texture2D* picture, const D3D11_TEXTURE2D_DESC& desc, ID3D11RenderTargetView* view,
                        SIZE size);
    // Analyses the picture when the stage is active: true when the enhanced
    // draw can be used.
    bool AnalyseForEnhancement(ID3D11Texture2D* picture);
    void TellCompanion(bool activated);
    // `picture` over the whole output frame; a null program is the plain copy.
    int32_t DrawWhole(ID3D11Texture2D* picture, ID3D11RenderTargetView* view, SIZE size, ID3D11PixelShader* program,
                      ID3D11Buffer* constants = nullptr);

    const LoggerHolder& m_logger;
    const PresenterDevice& m_device;
    Resolution m_superResolution;
    DX11AutoEnhance m_autoEnhance;
    DX11MosaicArea m_mosaic;
    bool m_superResolutionOn = false;
    bool m_autoEnhanceOn = false;
    bool m_autoEnhanceChanged = false;
    bool m_mosaicOn = false;
    ComPtr<IAutoEnhanceCallback> m_spCompanion;
    // The 2W x 2H picture of the network, kept while the size stays.
    ComPtr<IImageFrame> m_spDoubledFrame;
};

}  // namespace OrvaMediaAPI::Impl
