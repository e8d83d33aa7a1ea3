/*
 * Enters the device's critical section on construction and leaves it on destruction; with a null
 * context or a failed query the pointer stays empty and both ends skip the call.
 */
#include "frame/MultithreadLock.h"

namespace OrvaMediaAPI::Impl {

MultithreadLock::MultithreadLock(ID3D11DeviceContext* context) {
    if (context) context->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(m_multithread.GetAddressOf()));
    if (m_multithread) m_multithread->Enter();
}

MultithreadLock::MultithreadLock(ID3D10Multithread* multithread) : m_multithread(multithread) {
    if (m_multithread) m_multithread->Enter();
}

MultithreadLock::~MultithreadLock() {
    if (m_multithread) m_multithread->Leave();
}

}  // namespace OrvaMediaAPI::Impl
