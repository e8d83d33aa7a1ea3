// Shared IUnknown behaviour of the module's classes: an atomic count that
// starts at 1, destruction when it reaches 0, and QueryInterface over the
// identifiers the class lists in FindInterface.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "OrvaResultCodes.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG ORVA_CALL AddRef() override { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG ORVA_CALL Release() override {
        ULONG count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }

    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        void* found = FindInterface(iid);
        if (!found) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = found;
        AddRef();
        return S_OK;
    }

protected:
    virtual ~ComObject() = default;
    // The interface pointer answered for `iid`, or null; checked in the
    // class's own order.
    virtual void* FindInterface(REFIID iid) = 0;

private:
    std::atomic<ULONG> m_refCount{1};
};

// Steps 2 to 4 of every CreateInstance: construct (the constructor reports
// through its last argument), hand out the first interface on success,
// release the half-built object on failure. The caller checks the out-pointer.
template <class Class, class Interface, class... Args>
int32_t ConstructInstance(Interface** out, Args&&... args) {
    int32_t result = 0;
    Class* object = new (std::nothrow) Class(std::forward<Args>(args)..., &result);
    if (!object) return ERR_OUT_OF_MEMORY;
    if (result < 0) {
        object->Release();
        return result;
    }
    *out = object;
    return result;
}

}  // namespace OrvaMediaAPI::Impl
