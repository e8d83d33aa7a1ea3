// The module's picture: one texture, its size, an attribute store for
// per-picture facts and an HDR10 record. Frames made by the image factory
// have default usage; GetPixel and Update work only on dynamic textures.
#pragma once

#include <d3d11.h>

#include <mutex>

#include "IImageFrame.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"

namespace OrvaMediaAPI::Impl {

class DX11ImageFrame final : public ComObject<IImageFrame> {
public:
    // Wraps `texture` (may be null) made on `device` (must not be null) as a
    // new frame of the given size. Components that render into textures of
    // their own hand them out through this.
    static int32_t CreateInstance(ID3D11Texture2D* texture, ID3D11Device* device, int32_t width, int32_t height,
                                  IImageFrame** frame);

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

    // For the module's own components; no reference is added.
    ID3D11Texture2D* Texture() const { return m_spTexture.Get(); }

protected:
    void* FindInterface(REFIID iid) override;

private:
    ~DX11ImageFrame() override = default;

    ComPtr<OrvaPlayer::Common::IAttributes> m_spAttributes;
    SIZE m_size = {};
    std::mutex m_lock;
    ComPtr<ID3D11Texture2D> m_spTexture;
    ComPtr<ID3D11Device> m_spDevice;
    ComPtr<ID3D11DeviceContext> m_spContext;
    Hdr10MetaData m_hdr10MetaData = {};
};

// The texture of any image frame (ours or a host's); a frame that answers
// without one gives ERR_NO_INTERFACE.
ComPtr<ID3D11Texture2D> TextureOf(IImageFrame* frame, int32_t* result);

}  // namespace OrvaMediaAPI::Impl
