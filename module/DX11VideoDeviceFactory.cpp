/*
 * Turns each creating slot of the factory into a call of the matching class's CreateInstance, run
 * inside a slot boundary. A slot gives CreateAtBoundary its function name and a lambda;
 * CreateAtBoundary reads the logger holder from the host's attributes, calls the lambda with it
 * and returns the lambda's result through Run. The slots share no mutable state: the factory
 * object has no data, and each call has its own holder on the stack. Devices and output pointers
 * are forwarded unexamined, so a CreateInstance has to check what it is given.
 */
#include "module/DX11VideoDeviceFactory.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "convert/DX11VideoFrameProcesser.h"
#include "device/DX11VideoDevice.h"
#include "effects/DX11EffectAdjustColor.h"
#include "effects/DX11ImageCompositor.h"
#include "frame/ArgumentGuard.h"
#include "frame/LoggerHolder.h"
#include "frame/SlotBoundary.h"
#include "image/DX11ImageFactory.h"
#include "output/DX11CanvasChain.h"
#include "present/DX11Presenter.h"

ORVA_SOURCE_FILE(L"DX11VideoDeviceFactory");

namespace OrvaMediaAPI::Impl {

namespace {
// Constant-initialised: it exists as soon as the module is loaded and is
// never destroyed (no data, nothing to tear down).
DX11VideoDeviceFactory g_factory;

// Builds the new object's holder from the host's store and runs `create`
// with it inside the slot boundary. The holder stays here, so that a failure
// thrown from a constructor is still logged through it: objects that take
// their holder over get a copy, which comes to the same references.
template <class Create>
int32_t CreateAtBoundary(IAttributes* attributes, const wchar_t* function, Create&& create) {
    // Default-constructed first, because the boundary is set up before the attributes are read;
    // the assignment inside Run then fills this same object.
    LoggerHolder holder;
    // __LINE__ expands here, inside the template, so the reported line is the same whichever slot
    // was called; `function` is what tells the slots apart.
    return SlotBoundary(holder, kOrvaSourceFile, __LINE__, function).Run([&] {
        // Read inside Run rather than before it, so that a failure thrown while reading the host's
        // store meets the boundary just as one from `create` does.
        holder = LoggerHolder::FromAttributes(attributes);
        return create(holder);
    });
}
}  // namespace

// Returns the namespace-scope object instead of a function-local static, so the first call has
// nothing to construct.
DX11VideoDeviceFactory& DX11VideoDeviceFactory::Instance() { return g_factory; }

int32_t DX11VideoDeviceFactory::CreateVideoDevice(uint64_t window, IAttributes* attributes, IVideoDevice** device) {
    return CreateAtBoundary(attributes, L"OrvaMediaAPI::Impl::DX11VideoDeviceFactory::CreateVideoDevice",
                            [&](const LoggerHolder& holder) {
                                // This class gets the attributes as well as the holder; the other
                                // slots use them for the holder alone. The explicit copy is needed
                                // because the lambda sees the holder as const and the boundary
                                // still needs the original.
                                return DX11VideoDevice::CreateInstance(window, attributes, LoggerHolder(holder), device);
                            });
}

int32_t DX11VideoDeviceFactory::CreateCanvasChain(IVideoDevice* device, IAttributes* attributes, ICanvasChain** chain) {
    return CreateAtBoundary(attributes, L"OrvaMediaAPI::Impl::DX11VideoDeviceFactory::CreateCanvasChain",
                            [&](const LoggerHolder& holder) {
                                // CreateInstance refuses a device that OwnObject does not
                                // recognise as a DX11VideoDevice, and a `chain` that does not
                                // point to a null pointer.
                                return DX11CanvasChain::CreateInstance(device, LoggerHolder(holder), chain);
                            });
}

int32_t DX11VideoDeviceFactory::CreatePresenter(IPresentationContext* context, IAttributes* attributes,
                                                IImagePresenter** presenter) {
    return CreateAtBoundary(attributes, L"OrvaMediaAPI::Impl::DX11VideoDeviceFactory::CreatePresenter",
                            [&](const LoggerHolder& holder) {
                                return DX11Presenter::CreateInstance(LoggerHolder(holder), context, presenter);
                            });
}

int32_t DX11VideoDeviceFactory::CreateImageFactory(IVideoDevice* device, IAttributes* attributes,
                                                   IImageFactory** factory) {
    return CreateAtBoundary(attributes, L"OrvaMediaAPI::Impl::DX11VideoDeviceFactory::CreateImageFactory",
                            [&](const LoggerHolder& holder) {
                                // Passes the holder itself, where the other creating slots pass a
                                // temporary copy.
                                return DX11ImageFactory::CreateInstance(holder, device, factory);
                            });
}

int32_t DX11VideoDeviceFactory::CreateImageCompositor(IVideoDevice* device, IAttributes* attributes,
                                                      IImageCompositor** compositor) {
    return CreateAtBoundary(attributes, L"OrvaMediaAPI::Impl::DX11VideoDeviceFactory::CreateImageCompositor",
                            [&](const LoggerHolder& holder) {
                                return DX11ImageCompositor::CreateInstance(LoggerHolder(holder), device, compositor);
                            });
}

int32_t DX11VideoDeviceFactory::CreateVideoFrameProcesser(IVideoDevice* device, IAttributes* attributes,
                                                          IVideoFrameProcesser** processer) {
    return CreateAtBoundary(attributes, L"OrvaMediaAPI::Impl::DX11VideoDeviceFactory::CreateVideoFrameProcesser",
                            [&](const LoggerHolder& holder) {
                                // The 0 is fixed here: the slot has no parameter through which a
                                // caller could choose another value.
                                return DX11VideoFrameProcesser::CreateInstance(LoggerHolder(holder), device, 0, processer);
                            });
}

int32_t DX11VideoDeviceFactory::CreateEffectAdjustColor(IAttributes* attributes, IImageAdjustColor** effect) {
    return CreateAtBoundary(attributes, L"OrvaMediaAPI::Impl::DX11VideoDeviceFactory::CreateEffectAdjustColor",
                            [&](const LoggerHolder& holder) {
                                return DX11EffectAdjustColor::CreateInstance(LoggerHolder(holder), effect);
                            });
}

// Keeps slot 7 of the interface filled. It still goes through CreateAtBoundary, so the attributes
// are read before ERR_NOT_IMPLEMENTED is returned.
int32_t DX11VideoDeviceFactory::Reserved(IAttributes* attributes) {
    return CreateAtBoundary(attributes, L"OrvaMediaAPI::Impl::DX11VideoDeviceFactory::Reserved",
                            [](const LoggerHolder&) { return ERR_NOT_IMPLEMENTED; });
}

}  // namespace OrvaMediaAPI::Impl
