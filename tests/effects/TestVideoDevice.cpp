/*
 * Answers a video device's service requests from a replaceable Direct3D device and counts them, so
 * a test can see how often the device was asked for.
 */
#include "tests/effects/TestVideoDevice.h"

#include "OrvaResultCodes.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

ComPtr<TestVideoDevice> TestVideoDevice::Create(ID3D11Device* device, uint32_t kind) {
    return ComPtr<TestVideoDevice>::Attach(new TestVideoDevice(device, kind));
}

int32_t TestVideoDevice::GetService(REFGUID service, REFIID riid, void** object) {
    // Counted before any check, so refused requests count too.
    ++m_serviceRequests;
    *object = nullptr;
    // A wrong service, a wrong interface and a missing device all give the same code.
    if (service != OrvaMediaAPI::VIDEO_DEVICE_SERVICE || riid != __uuidof(ID3D11Device) || !m_device)
        return OrvaMediaAPI::ERR_NO_DEVICE;
    m_device.CopyTo(reinterpret_cast<ID3D11Device**>(object));
    return 0;
}

int32_t TestVideoDevice::GetAdapterDescription(BSTR* description) { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }

void* TestVideoDevice::FindInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == OrvaMediaAPI::IID_IVideoDevice) return static_cast<IVideoDevice*>(this);
    return nullptr;
}

}  // namespace OrvaTest
