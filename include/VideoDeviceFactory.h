// The module's single entry point and the factory it returns.
#pragma once

#include "IAttributes.h"

namespace OrvaMediaAPI {

struct IVideoDevice;
struct ICanvasChain;
struct IImagePresenter;
struct IImageFactory;
struct IImageCompositor;
struct IVideoFrameProcesser;
struct IImageAdjustColor;
struct IPresentationContext;

using OrvaPlayer::Common::IAttributes;

// A plain abstract class (no IUnknown): the module owns one static instance
// that is never released.
class VideoDeviceFactory {
public:
    virtual int32_t ORVA_CALL CreateVideoDevice(uint64_t window, IAttributes* attributes,
                                                IVideoDevice** device) = 0;  // slot 0
    virtual int32_t ORVA_CALL CreateCanvasChain(IVideoDevice* device, IAttributes* attributes,
                                                ICanvasChain** chain) = 0;  // slot 1
    virtual int32_t ORVA_CALL CreatePresenter(IPresentationContext* context, IAttributes* attributes,
                                              IImagePresenter** presenter) = 0;  // slot 2
    virtual int32_t ORVA_CALL CreateImageFactory(IVideoDevice* device, IAttributes* attributes,
                                                 IImageFactory** factory) = 0;  // slot 3
    virtual int32_t ORVA_CALL CreateImageCompositor(IVideoDevice* device, IAttributes* attributes,
                                                    IImageCompositor** compositor) = 0;  // slot 4
    virtual int32_t ORVA_CALL CreateVideoFrameProcesser(IVideoDevice* device, IAttributes* attributes,
                                                        IVideoFrameProcesser** processer) = 0;  // slot 5
    virtual int32_t ORVA_CALL CreateEffectAdjustColor(IAttributes* attributes,
                                                      IImageAdjustColor** effect) = 0;  // slot 6
    virtual int32_t ORVA_CALL Reserved(IAttributes* attributes) = 0;  // slot 7

protected:
    ~VideoDeviceFactory() = default;
};

}  // namespace OrvaMediaAPI

extern "C" {
// Exported by name; always returns the same static factory.
#if defined(ORVA_RENDERER_BUILD)
__declspec(dllexport)
#else
__declspec(dllimport)
#endif
OrvaMediaAPI::VideoDeviceFactory* Orva_GetVideoDeviceFactory();
}
