// The host object handed to CreatePresenter: under VIDEO_DEVICE_SERVICE it
// gives the repaint sink, the host services and the video device it was
// made with. A null one is not offered (for hosts that lack it).
#pragma once

#include "IHostServices.h"
#include "IInvalidateSink.h"
#include "IPresentationContext.h"
#include "IVideoDevice.h"
#include "frame/ComPtr.h"
#include "common/HostUnknown.h"
#include "host/objects/UnidentifiedInterface.h"

namespace OrvaPlayer::Host {

class PresentationContext final : public Common::HostUnknown<OrvaMediaAPI::IPresentationContext, kUnidentifiedInterface> {
public:
    // Takes a reference to each object that is not null.
    static PresentationContext* Create(OrvaMediaAPI::IInvalidateSink* sink, OrvaMediaAPI::IHostServices* services,
                                       OrvaMediaAPI::IVideoDevice* device) {
        return new PresentationContext(sink, services, device);
    }

    // The host's wider interface; nothing behind it here.
    int32_t ORVA_CALL Reserved3() override;
    int32_t ORVA_CALL Reserved4() override;
    int32_t ORVA_CALL Reserved5() override;
    int32_t ORVA_CALL Reserved6() override;
    int32_t ORVA_CALL Reserved7() override;
    int32_t ORVA_CALL Reserved8() override;
    int32_t ORVA_CALL Reserved9() override;
    int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) override;

private:
    PresentationContext(OrvaMediaAPI::IInvalidateSink* sink, OrvaMediaAPI::IHostServices* services,
                        OrvaMediaAPI::IVideoDevice* device)
        : m_sink(sink), m_services(services), m_device(device) {}

    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IInvalidateSink> m_sink;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IHostServices> m_services;
    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IVideoDevice> m_device;
};

}  // namespace OrvaPlayer::Host
