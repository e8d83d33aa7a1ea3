// Makes image frames on the video device's Direct3D device: empty 8-bit or
// 10-bit pictures, and pictures filled from B8G8R8A8 pixels in memory.
#pragma once

#include <d3d11.h>

#include <mutex>

#include "IImageFactory.h"
#include "IVideoDevice.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "image/UploadTextures.h"

namespace OrvaMediaAPI::Impl {

class DX11ImageFrame;

class DX11ImageFactory final : public ComObject<IImageFactory> {
public:
    // `device` must be this module's DX11VideoDevice.
    static int32_t CreateInstance(const LoggerHolder& logger, IVideoDevice* device, IImageFactory** factory);

    DX11ImageFactory(const LoggerHolder& logger, IVideoDevice* device, int32_t* result);

    void ORVA_CALL OnDeviceLost() override;
    void ORVA_CALL OnDeviceReset() override;
    int32_t ORVA_CALL CreateImage(int32_t width, int32_t height, IImageFrame** image, bool tenBit) override;
    int32_t ORVA_CALL CreateImageWithBits(const void* pixels, int32_t width, int32_t height, int32_t pitch,
                                          bool topDown, IImageFrame** image) override;
    // CreateImage for the module's converters: the frame makes its texture
    // when first asked for it (DX11ImageFrame::CreateDeferred).
    int32_t CreateDeferredImage(int32_t width, int32_t height, bool tenBit, IImageFrame** image);

protected:
    void* FindInterface(REFIID iid) override;

private:
    ~DX11ImageFactory() override = default;

    // Called with m_lock held.
    int32_t _CreateImage(int32_t width, int32_t height, bool tenBit, ComPtr<IImageFrame>* image, bool deferred = false);
    void _OnDeviceReset();
    // The upload textures, then the context and device.
    void ReleaseDeviceObjects();
    int32_t _CreateImageWithBits(const void* pixels, int32_t width, int32_t height, int32_t pitch, bool topDown,
                                 IImageFrame** image);

    LoggerHolder m_logger;
    std::mutex m_lock;
    ComPtr<IVideoDevice> m_spVideoDevice;
    // Everything made on the device, in the order it is let go, the device
    // last; released by assigning an empty one.
    struct DeviceObjects {
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11Device> device;
    };
    DeviceObjects m_gpu;
    UploadTextures m_uploads;
};

}  // namespace OrvaMediaAPI::Impl
