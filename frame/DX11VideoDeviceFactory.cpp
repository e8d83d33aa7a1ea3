/*
 * Turns the host's creation requests into calls to the CreateInstance of the matching class. Each
 * method first builds a LoggerHolder from the attributes, then passes it on with the host's
 * arguments and returns the callee's result code unchanged. The factory keeps no state between
 * calls, so the methods do not depend on one another or on an order.
 */
#include "frame/DX11VideoDeviceFactory.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "convert/DX11VideoFrameProcesser.h"
#include "device/DX11VideoDevice.h"
#include "effects/DX11EffectAdjustColor.h"
#include "effects/DX11ImageCompositor.h"
#include "frame/LoggerHolder.h"
#include "image/DX11ImageFactory.h"
#include "output/DX11CanvasChain.h"
#include "present/DX11Presenter.h"

namespace OrvaMediaAPI::Impl {

namespace {
// Constant-initialised: it exists as soon as the module is loaded and is
// never destroyed (no data, nothing to tear down).
DX11VideoDeviceFactory g_factory;
}  // namespace

DX11VideoDeviceFactory& DX11VideoDeviceFactory::Instance() { return g_factory; }

int32_t DX11VideoDeviceFactory::CreateVideoDevice(uint64_t window, IAttributes* attributes, IVideoDevice** device) {
    // The holder has its own reference to the logger, which moving it into the new object hands
    // over without another count.
    LoggerHolder holder = LoggerHolder::FromAttributes(attributes);
    // The attributes go along as well as the logger, unlike in the other methods, which use them
    // for the logger alone.
    return DX11VideoDevice::CreateInstance(window, attributes, std::move(holder), device);
}

int32_t DX11VideoDeviceFactory::CreateCanvasChain(IVideoDevice* device, IAttributes* attributes, ICanvasChain** chain) {
    LoggerHolder holder = LoggerHolder::FromAttributes(attributes);
    return DX11CanvasChain::CreateInstance(device, std::move(holder), chain);
}

// A presenter is built from a presentation context; no video device is passed here.
int32_t DX11VideoDeviceFactory::CreatePresenter(IPresentationContext* context, IAttributes* attributes,
                                                IImagePresenter** presenter) {
    LoggerHolder holder = LoggerHolder::FromAttributes(attributes);
    return DX11Presenter::CreateInstance(std::move(holder), context, presenter);
}

int32_t DX11VideoDeviceFactory::CreateImageFactory(IVideoDevice* device, IAttributes* attributes,
                                                   IImageFactory** factory) {
    LoggerHolder holder = LoggerHolder::FromAttributes(attributes);
    // The holder is passed as an lvalue here, not moved, so this method's own reference lasts
    // until it returns.
    return DX11ImageFactory::CreateInstance(holder, device, factory);
}

int32_t DX11VideoDeviceFactory::CreateImageCompositor(IVideoDevice* device, IAttributes* attributes,
                                                      IImageCompositor** compositor) {
    LoggerHolder holder = LoggerHolder::FromAttributes(attributes);
    return DX11ImageCompositor::CreateInstance(std::move(holder), device, compositor);
}

int32_t DX11VideoDeviceFactory::CreateVideoFrameProcesser(IVideoDevice* device, IAttributes* attributes,
                                                          IVideoFrameProcesser** processer) {
    LoggerHolder holder = LoggerHolder::FromAttributes(attributes);
    return DX11VideoFrameProcesser::CreateInstance(std::move(holder), device, 0, processer);
}

// Takes no device, so the effect is created from the logger alone.
int32_t DX11VideoDeviceFactory::CreateEffectAdjustColor(IAttributes* attributes, IImageAdjustColor** effect) {
    LoggerHolder holder = LoggerHolder::FromAttributes(attributes);
    return DX11EffectAdjustColor::CreateInstance(std::move(holder), effect);
}

// Creates nothing: the holder is built and released again, and the answer is ERR_NOT_IMPLEMENTED
// whatever the attributes hold.
int32_t DX11VideoDeviceFactory::Reserved(IAttributes* attributes) {
    LoggerHolder holder = LoggerHolder::FromAttributes(attributes);
    return ERR_NOT_IMPLEMENTED;
}

}  // namespace OrvaMediaAPI::Impl
