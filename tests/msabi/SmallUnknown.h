// IUnknown for the Microsoft-ABI programs' objects of one interface: a count
// starting at 1, deletion at 0, QueryInterface for IUnknown and `Iid` (none
// when the interface has no identifier). Single-threaded use only.
#pragma once

#include "OrvaBase.h"

namespace MsAbi {

inline constexpr GUID kNoIdentifier = {};

template <class Interface, const GUID& Iid = kNoIdentifier>
class SmallUnknown : public Interface {
public:
    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || (!IsEqualGUID(Iid, kNoIdentifier) && IsEqualGUID(iid, Iid))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG ORVA_CALL AddRef() override { return ++m_count; }
    ULONG ORVA_CALL Release() override {
        const ULONG count = --m_count;
        if (count == 0) delete this;
        return count;
    }
    ULONG Count() const { return m_count; }

protected:
    SmallUnknown() = default;
    virtual ~SmallUnknown() = default;

private:
    ULONG m_count = 1;
};

}  // namespace MsAbi
