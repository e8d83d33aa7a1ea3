/*
 * Builds a presenter through the module's factory on top of a sink, a services object and a
 * presentation context, then asks it for its layer interface. The members hold the whole chain
 * between Create and Release, which lets go of it from the layer down to the sink.
 */
#include "tests/support/PresenterHost.h"

#include <gtest/gtest.h>

#include "VideoDeviceFactory.h"
#include "tests/support/HostLogging.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;
using namespace OrvaPlayer::Host;

void PresenterHost::Create(OrvaMediaAPI::IVideoDevice* device, OrvaPlayer::Common::IAttributes* attributes) {
    OrvaMediaAPI::VideoDeviceFactory* factory = ModuleFactory();
    ASSERT_NE(factory, nullptr);
    sink = ComPtr<CountingInvalidateSink>::Attach(CountingInvalidateSink::Create());
    services = ComPtr<HostServices>::Attach(HostServices::Create());
    context = ComPtr<PresentationContext>::Attach(PresentationContext::Create(sink.Get(), services.Get(), device));
    // A failed assertion returns from Create at once, so the layer is not requested from a
    // presenter that was never made.
    ASSERT_EQ(factory->CreatePresenter(context.Get(), attributes, presenter.GetAddressOf()), 0);
    ASSERT_EQ(presenter->QueryInterface(OrvaMediaAPI::IID_IPresentLayer, reinterpret_cast<void**>(layer.GetAddressOf())),
              S_OK);
}

void PresenterHost::Release() {
    layer = nullptr;
    presenter = nullptr;
    context = nullptr;
    services = nullptr;
    sink = nullptr;
}

}  // namespace OrvaTest
