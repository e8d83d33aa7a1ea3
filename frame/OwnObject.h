// Tells whether an interface pointer handed in is one of this module's own
// objects of class `Class`, and gives that object. A host's object may come
// from another compiler whose type data GCC's dynamic_cast would misread, so
// no RTTI is used: each class that can be asked answers QueryInterface for
// its private identifier `Class::kOwnClassId` with its own address, and any
// other object (a host's, a wrapper, null) gives null. No reference is kept:
// the result lives as long as the caller's pointer.
#pragma once

#include "OrvaBase.h"

namespace OrvaMediaAPI::Impl {

template <class Class>
Class* OwnObject(IUnknown* object) {
    if (!object) return nullptr;
    void* found = nullptr;
    if (FAILED(object->QueryInterface(Class::kOwnClassId, &found)) || !found) return nullptr;
    Class* own = static_cast<Class*>(found);
    own->Release();
    return own;
}

}  // namespace OrvaMediaAPI::Impl
