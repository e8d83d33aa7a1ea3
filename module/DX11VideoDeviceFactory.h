/*
 * Declares the concrete factory behind the abstract interface that the module exports. The
 * overrides take their vtable positions from the base class, so reordering them here changes
 * nothing for callers, while reordering the base would.
 */
#pragma once

#include "VideoDeviceFactory.h"

namespace OrvaMediaAPI::Impl {

// Stateless: every operation builds the new object's logger holder from the
// host's attribute store and hands it to the class's CreateInstance.
class DX11VideoDeviceFactory final : public VideoDeviceFactory {
public:
    // Must stay constexpr: it lets the namespace-scope instance be constant-initialised, so a
    // caller running during another file's dynamic initialisation already finds it ready.
    constexpr DX11VideoDeviceFactory() = default;

    int32_t ORVA_CALL CreateVideoDevice(uint64_t window, IAttributes* attributes, IVideoDevice** device) override;
    int32_t ORVA_CALL CreateCanvasChain(IVideoDevice* device, IAttributes* attributes, ICanvasChain** chain) override;
    int32_t ORVA_CALL CreatePresenter(IPresentationContext* context, IAttributes* attributes,
                                      IImagePresenter** presenter) override;
    int32_t ORVA_CALL CreateImageFactory(IVideoDevice* device, IAttributes* attributes, IImageFactory** factory) override;
    int32_t ORVA_CALL CreateImageCompositor(IVideoDevice* device, IAttributes* attributes,
                                            IImageCompositor** compositor) override;
    int32_t ORVA_CALL CreateVideoFrameProcesser(IVideoDevice* device, IAttributes* attributes,
                                                IVideoFrameProcesser** processer) override;
    int32_t ORVA_CALL CreateEffectAdjustColor(IAttributes* attributes, IImageAdjustColor** effect) override;
    int32_t ORVA_CALL Reserved(IAttributes* attributes) override;

    // The exported function hands out this object's address as a base pointer.
    static DX11VideoDeviceFactory& Instance();
};

}  // namespace OrvaMediaAPI::Impl
