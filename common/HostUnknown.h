// IUnknown for host-side objects that offer one interface: an atomic count
// starting at 1, deletion at 0, and QueryInterface for IUnknown and `Iid`.
#pragma once

#include <atomic>

#include "OrvaBase.h"

namespace OrvaPlayer::Common {

template <class Interface, const GUID& Iid>
class HostUnknown : public Interface {
public:
    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, Iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG ORVA_CALL AddRef() override { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG ORVA_CALL Release() override {
        ULONG count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }

protected:
    HostUnknown() = default;
    virtual ~HostUnknown() = default;

private:
    std::atomic<ULONG> m_refCount{1};
};

}  // namespace OrvaPlayer::Common
