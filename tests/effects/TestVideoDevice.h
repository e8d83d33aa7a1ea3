// A stand-in video device over a given Direct3D device, for effect tests that
// must not depend on the real one. The device it hands out can be swapped
// (a reset onto a new device) or withdrawn.
#pragma once

#include <d3d11.h>

#include "IVideoDevice.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"

namespace OrvaTest {

class TestVideoDevice final : public OrvaMediaAPI::Impl::ComObject<OrvaMediaAPI::IVideoDevice> {
public:
    static OrvaMediaAPI::Impl::ComPtr<TestVideoDevice> Create(ID3D11Device* device,
                                                              uint32_t kind = OrvaMediaAPI::VIDEO_DEVICE_TYPE_D3D11);

    void SetDevice(ID3D11Device* device) { m_device = device; }
    int ServiceRequests() const { return m_serviceRequests; }

    uint32_t ORVA_CALL GetDeviceType() override { return m_kind; }
    uint32_t ORVA_CALL GetDecodingCaps() override { return 0; }
    int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) override;
    int32_t ORVA_CALL ResetDevice() override { return 0; }
    int32_t ORVA_CALL GetAdapterDescription(BSTR* description) override;
    uint32_t ORVA_CALL GetHdrCaps() override { return 0; }
    int32_t ORVA_CALL SetWindow(uint64_t window) override { return 0; }

private:
    TestVideoDevice(ID3D11Device* device, uint32_t kind) : m_device(device), m_kind(kind) {}
    void* FindInterface(REFIID iid) override;

    OrvaMediaAPI::Impl::ComPtr<ID3D11Device> m_device;
    uint32_t m_kind;
    int m_serviceRequests = 0;
};

}  // namespace OrvaTest
