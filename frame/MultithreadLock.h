// Holds the device's multithread protection (ID3D10Multithread Enter/Leave)
// for a scope. Every sequence of context calls that depends on bound state
// runs under it.
#pragma once

#include <d3d10.h>
#include <d3d11.h>

#include "frame/ComPtr.h"

namespace OrvaMediaAPI::Impl {

class MultithreadLock {
public:
    // Queries the protection from the context; without one it locks nothing.
    explicit MultithreadLock(ID3D11DeviceContext* context);
    explicit MultithreadLock(ID3D10Multithread* multithread);
    MultithreadLock(const MultithreadLock&) = delete;
    MultithreadLock& operator=(const MultithreadLock&) = delete;
    ~MultithreadLock();

private:
    ComPtr<ID3D10Multithread> m_multithread;
};

}  // namespace OrvaMediaAPI::Impl
