// IUnknown of the host's own objects: an atomic count starting at 1 and
// answers for IUnknown and the one interface the object implements.
#pragma once

#include <atomic>

#include "OrvaBase.h"

namespace OrvaPlayer::Host {

template <class Interface, const GUID& InterfaceId>
class HostUnknown : public Interface {
public:
    HostUnknown() = default;
    HostUnknown(const HostUnknown&) = delete;
    HostUnknown& operator=(const HostUnknown&) = delete;

    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, InterfaceId)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG ORVA_CALL AddRef() override { return m_refCount.fetch_add(1) + 1; }
    ULONG ORVA_CALL Release() override {
        ULONG count = m_refCount.fetch_sub(1) - 1;
        if (count == 0) delete this;
        return count;
    }

    // For tests that check what the module keeps.
    ULONG RefCount() const { return m_refCount.load(); }

protected:
    virtual ~HostUnknown() = default;

private:
    std::atomic<ULONG> m_refCount{1};
};

// Interfaces the module never queries carry no identifier; their objects
// answer IUnknown only.
inline constexpr GUID kNoInterfaceId = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace OrvaPlayer::Host
