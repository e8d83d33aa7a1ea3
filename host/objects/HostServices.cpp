/*
 * Looks services up in a locked list by service and interface GUID together, with Register keeping
 * at most one entry per pair.
 */
#include "host/objects/HostServices.h"

#include "OrvaResultCodes.h"

namespace OrvaPlayer::Host {

int32_t HostServices::GetService(REFGUID service, REFIID riid, void** object) {
    // Counted before the argument check, so failed calls show up in CallCount too.
    ++m_calls;
    if (!object) return OrvaMediaAPI::ERR_INVALID_ARGUMENT;
    *object = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Entry& entry : m_entries) {
        if (IsEqualGUID(entry.service, service) && IsEqualGUID(entry.riid, riid)) {
            // The registered pointer is already of the interface asked for.
            entry.object.CopyTo(reinterpret_cast<IUnknown**>(object));
            return 0;
        }
    }
    return OrvaMediaAPI::ERR_NO_INTERFACE;
}

// Any entry for the pair is removed first, so a new object replaces the old one and null leaves
// the pair unanswered. The search can stop at the first match because pairs are unique.
void HostServices::Register(REFGUID service, REFIID riid, IUnknown* object) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (IsEqualGUID(it->service, service) && IsEqualGUID(it->riid, riid)) {
            m_entries.erase(it);
            break;
        }
    }
    if (object) m_entries.push_back(Entry{service, riid, OrvaMediaAPI::Impl::ComPtr<IUnknown>(object)});
}

}  // namespace OrvaPlayer::Host
