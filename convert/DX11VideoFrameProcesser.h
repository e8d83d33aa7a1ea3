// Turns each decoded frame into an RGB image frame: reads the stream's media
// type once (size, rotation, flip, aspect ratio, subtype), keeps an image
// factory of its own for the output images and hands the pixel work to the
// DXVA converter (decoder textures) or the YV12 converter (system memory),
// switching per frame when the other kind arrives.
#pragma once

#include <d3d11.h>

#include <memory>
#include <mutex>

#include "IImageFactory.h"
#include "IVideoDevice.h"
#include "IVideoFrameProcesser.h"
#include "convert/ColorDescription.h"
#include "convert/FrameConverter.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11VideoDevice;

class DX11VideoFrameProcesser final : public ComObject<IVideoFrameProcesser> {
public:
    // `device` must be this module's DX11VideoDevice; `reserved` is ignored.
    static int32_t CreateInstance(LoggerHolder&& logger, IVideoDevice* device, uint32_t reserved,
                                  IVideoFrameProcesser** processer);

    DX11VideoFrameProcesser(LoggerHolder&& logger, IVideoDevice* device, int32_t* result);

    // IVideoDeviceEventCallback
    void ORVA_CALL OnDeviceLost() override;
    void ORVA_CALL OnDeviceReset() override;
    // IVideoFrameProcesser
    int32_t ORVA_CALL SetSourceMediaType(IMediaType* type) override;
    int32_t ORVA_CALL GetNativeVideoSize(SIZE* native, SIZE* display) override;
    int32_t ORVA_CALL ConvertToImageFrame(IVideoFrame* frame, IImageFrame** image) override;
    void ORVA_CALL SetDeinterlace(uint32_t enable) override;
    void ORVA_CALL SetShaderConversion(uint32_t enable) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    ~DX11VideoFrameProcesser() override = default;

    // The slots' bodies, run inside the slot boundary.
    int32_t _SetSourceMediaType(IMediaType* type);
    int32_t _ConvertToImageFrame(IVideoFrame* frame, IImageFrame** image);
    void _OnDeviceReset();

    // Called with m_lock held.
    int32_t CreateResource(IMediaType* type);
    // CreateResource whose exceptions become its result code.
    int32_t GuardedCreateResource(IMediaType* type);
    // 0, or ERR_INVALID_ARGUMENT for a rotation beyond three quarter turns.
    int32_t ReadStreamAttributes(IMediaType* type);
    // m_color from the record's colour fields; a value the module cannot
    // honour is logged once, at the media type (not again at a device
    // reset), and its default kept.
    void ReadColor(const AM_MEDIA_TYPE* record);
    // A new converter of the given kind for the current source size.
    std::shared_ptr<FrameConverter> NewConverter(bool dxva, int32_t* result);
    int32_t SwitchConverter(bool dxva);

    LoggerHolder m_logger;
    std::mutex m_lock;
    ComPtr<IMediaType> m_spMediaType;
    ComPtr<IImageFactory> m_spImageFactory;
    GUID m_subtype = {};
    SIZE m_sourceSize = {0, 0};   // as the bitmap header gives it (the height may be negative)
    SIZE m_displaySize = {0, 0};
    uint32_t m_aspectRatio[2] = {0, 0};
    uint32_t m_rotation = 0;
    uint32_t m_flip = 0;
    ColorDescription m_color;  // from the media type's colour fields
    int32_t m_status = 0;
    std::shared_ptr<FrameConverter> m_converter;
    bool m_isDXVA = true;
    bool m_deinterlace = true;
    bool m_shaderConversion = false;
    std::shared_ptr<DX11VideoDevice> m_spVideoDevice;
    ComPtr<ID3D11Device> m_spD3D11Device;
};

}  // namespace OrvaMediaAPI::Impl
