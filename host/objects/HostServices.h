// The host's own service provider: answers the (service, interface) pairs
// that were registered with it, ERR_NO_INTERFACE for everything else.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "IHostServices.h"
#include "frame/ComPtr.h"
#include "common/HostUnknown.h"

namespace OrvaPlayer::Host {

class HostServices final : public Common::HostUnknown<OrvaMediaAPI::IHostServices, OrvaMediaAPI::IID_IHostServices> {
public:
    static HostServices* Create() { return new HostServices(); }

    int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) override;

    // Hands `object` (with a reference of its own) out for the pair; null
    // withdraws it.
    void Register(REFGUID service, REFIID riid, IUnknown* object);
    uint32_t CallCount() const { return m_calls.load(); }

private:
    struct Entry {
        GUID service;
        GUID riid;
        OrvaMediaAPI::Impl::ComPtr<IUnknown> object;
    };

    HostServices() = default;

    std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::atomic<uint32_t> m_calls{0};
};

}  // namespace OrvaPlayer::Host
