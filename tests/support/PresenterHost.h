// The presenter as a player makes it through the module's exported factory:
// on the host's own invalidate sink, services and presentation context for a
// video device, with the layer interface the paint goes through.
#pragma once

#include "IAttributes.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "IVideoDevice.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/PresentationContext.h"

namespace OrvaTest {

struct PresenterHost {
    // A failed step fails the running test (check with ASSERT_NO_FATAL_FAILURE).
    void Create(OrvaMediaAPI::IVideoDevice* device, OrvaPlayer::Common::IAttributes* attributes);
    // The presenter first, the host objects it holds last.
    void Release();

    OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Host::CountingInvalidateSink> sink;
    OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Host::HostServices> services;
    OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Host::PresentationContext> context;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImagePresenter> presenter;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IPresentLayer> layer;
};

}  // namespace OrvaTest
