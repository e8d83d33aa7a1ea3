// The module's picture: one texture, its size, an attribute store for
// per-picture facts and an HDR10 record. Frames made by the image factory
// have default usage; GetPixel and Update work only on dynamic textures.
// A frame made for a converted picture may hold it as a picture source (the
// planes) and make its texture only when something first asks for it.
#pragma once

#include <d3d11.h>

#include <memory>
#include <mutex>

#include "IImageFrame.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "image/PictureSource.h"

namespace OrvaMediaAPI::Impl {

class DX11ImageFrame final : public ComObject<IImageFrame> {
public:
    // Wraps `texture` (may be null) made on `device` (must not be null) as a
    // new frame of the given size. Components that render into textures of
    // their own hand them out through this.
    static int32_t CreateInstance(ID3D11Texture2D* texture, ID3D11Device* device, int32_t width, int32_t height,
                                  IImageFrame** frame);

    // A frame without a texture yet: one of `format` (default usage, bound
    // for shading and rendering, as the image factory makes them) is made
    // the first time the texture is asked for, with the held picture drawn
    // into it. A failure then is logged through `logger`.
    static int32_t CreateDeferred(ID3D11Device* device, int32_t width, int32_t height, DXGI_FORMAT format,
                                  const LoggerHolder& logger, IImageFrame** frame);

    static constexpr GUID kOwnClassId = {0x3E8A61D4, 0x52B7, 0x4C19, {0x8F, 0x0D, 0x6B, 0x21, 0xC4, 0x97, 0xA3, 0x5E}};

    DX11ImageFrame(ID3D11Texture2D* texture, ID3D11Device* device, int32_t width, int32_t height, int32_t* result);

    // IID_ID3D11Texture2D is handed to the texture and answered with 0 or
    // ERR_NO_INTERFACE, not with the COM results.
    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override;

    OrvaPlayer::Common::IAttributes* ORVA_CALL GetAttributes() override;
    SIZE* ORVA_CALL GetSize(SIZE* result) override;
    using IImageFrame::GetSize;
    void ORVA_CALL GetAspectRatio(int32_t* numerator, int32_t* denominator) override;
    uint32_t ORVA_CALL GetRotation() override;
    uint32_t ORVA_CALL GetFlip() override;
    int32_t ORVA_CALL GetBuffer(REFIID riid, void** buffer) override;
    uint32_t ORVA_CALL GetPixel(int32_t x, int32_t y) override;
    int32_t ORVA_CALL Update(const void* pixels, int32_t width, int32_t height, int32_t pitch, bool topDown,
                             const RECT* rects, uint32_t rectCount) override;
    void ORVA_CALL SetHDR10MetaData(Hdr10MetaData metaData) override;
    Hdr10MetaData* ORVA_CALL GetHDR10MetaData(Hdr10MetaData* result) override;
    using IImageFrame::GetHDR10MetaData;

    // For the module's own components. Gives the picture to a deferred frame
    // whose texture is not made yet (the frame keeps it until then).
    void HoldPicture(std::shared_ptr<PictureSource> picture);
    bool IsDeferred() const { return m_deferred; }
    // A deferred frame that has neither a picture nor a texture yet.
    bool AwaitsPicture();
    // The held picture while the texture is not made, else null.
    std::shared_ptr<PictureSource> HeldPicture();
    // The format the texture has or will have, and the frame's device.
    DXGI_FORMAT PictureFormat() const { return m_format; }
    ID3D11Device* Device() const { return m_spDevice.Get(); }

protected:
    void* FindInterface(REFIID iid) override;

private:
    ~DX11ImageFrame() override = default;

    // Makes a deferred frame's texture once, drawing the held picture into
    // it. 0 or the creation's result code.
    int32_t MakeTexture();

    ComPtr<OrvaPlayer::Common::IAttributes> m_spAttributes;
    SIZE m_size = {};
    std::mutex m_lock;
    ComPtr<ID3D11Texture2D> m_spTexture;
    ComPtr<ID3D11Device> m_spDevice;
    ComPtr<ID3D11DeviceContext> m_spContext;
    Hdr10MetaData m_hdr10MetaData = {};
    bool m_deferred = false;  // the texture is made on first use
    DXGI_FORMAT m_format = DXGI_FORMAT_UNKNOWN;
    std::shared_ptr<PictureSource> m_spPicture;
    LoggerHolder m_logger;
};

// The texture of any image frame (ours or a host's); a frame that answers
// without one gives ERR_NO_INTERFACE.
ComPtr<ID3D11Texture2D> TextureOf(IImageFrame* frame, int32_t* result);

}  // namespace OrvaMediaAPI::Impl
