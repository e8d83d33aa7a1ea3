// The video device on the machine's real Direct3D 11 device.
#include <gtest/gtest.h>

#include <dxgi.h>
#include <oleauto.h>

#include <string>

#include "ICardType.h"
#include "IVideoDevice.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "device/DX11VideoDevice.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

ComPtr<IVideoDevice> CreateDevice(OrvaTest::HostLogging& logging, uint64_t window = 0, int32_t* result = nullptr) {
    ComPtr<IVideoDevice> device;
    const int32_t qr = DX11VideoDevice::CreateInstance(window, logging.Attributes(),
                                                       LoggerHolder::FromAttributes(logging.Attributes()),
                                                       device.GetAddressOf());
    if (result) *result = qr;
    return device;
}

// What DXGI itself says about the default adapter.
DXGI_ADAPTER_DESC DefaultAdapterDesc() {
    DXGI_ADAPTER_DESC desc = {};
    OrvaTest::D3DTestDevice reference;
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    if (reference.Valid() && SUCCEEDED(ComPtr<ID3D11Device>(reference.Device()).As(&dxgiDevice)) &&
        SUCCEEDED(dxgiDevice->GetAdapter(adapter.GetAddressOf())))
        adapter->GetDesc(&desc);
    return desc;
}

ComPtr<ID3D11Device> D3DDeviceOf(IVideoDevice* device, REFGUID service = VIDEO_DEVICE_SERVICE) {
    ComPtr<ID3D11Device> d3d;
    if (device->GetService(service, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf())) != 0)
        return nullptr;
    return d3d;
}

// A device that answers draws: a clear and a readback of a small target.
bool DeviceWorks(ID3D11Device* d3d) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = desc.Height = 4;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> view;
    if (FAILED(d3d->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()))) return false;
    if (FAILED(d3d->CreateRenderTargetView(texture.Get(), nullptr, view.GetAddressOf()))) return false;
    ComPtr<ID3D11DeviceContext> context;
    d3d->GetImmediateContext(context.GetAddressOf());
    const float red[4] = {1, 0, 0, 1};
    context->ClearRenderTargetView(view.Get(), red);
    desc.BindFlags = 0;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(d3d->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()))) return false;
    context->CopyResource(staging.Get(), texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    const uint32_t pixel = *static_cast<const uint32_t*>(mapped.pData);
    context->Unmap(staging.Get(), 0);
    return pixel == 0xFFFF0000u;
}

TEST(VideoDevice, CreatesTheDeviceAndNamesTheAdapter) {
    OrvaTest::HostLogging logging;
    int32_t result = -1;
    ComPtr<IVideoDevice> device = CreateDevice(logging, 0, &result);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetDeviceType(), 4u);

    const auto texts = logging.Logger().Texts();
    EXPECT_TRUE(logging.Logger().Contains(L"FeatureLevel: 45312"));

    const DXGI_ADAPTER_DESC desc = DefaultAdapterDesc();
    std::wstring name(desc.Description);
    name = name.substr(0, name.find_last_not_of(L' ') + 1);
    name = name.substr(name.find_first_not_of(L' '));
    const std::wstring adapterLine = L"Use adapter " + name + L"(" + std::to_wstring(desc.VendorId) + L":" +
                                     std::to_wstring(desc.DeviceId) + L")";
    bool found = false;
    for (const auto& message : logging.Logger().Messages()) {
        if (message.text != adapterLine) continue;
        found = true;
        EXPECT_EQ(message.level, 3u);
        EXPECT_EQ(message.file, L"DX11VideoDevice");
        EXPECT_EQ(message.function, L"OrvaMediaAPI::Impl::DX11VideoDevice::_CreateDevices");
    }
    EXPECT_TRUE(found) << "no line " << std::string(adapterLine.begin(), adapterLine.end());

    ComPtr<ICardType> cardType;
    ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, IID_ICardType, reinterpret_cast<void**>(cardType.GetAddressOf())),
              0);
    ASSERT_TRUE(cardType);
    EXPECT_EQ(cardType->IsNvidiaCard(), desc.VendorId == 0x10DE);
    EXPECT_EQ(cardType->IsIntelCard(), desc.VendorId == 0x8086);

    BSTR description = nullptr;
    ASSERT_EQ(device->GetAdapterDescription(&description), 0);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(std::wstring(description), name);
    SysFreeString(description);
}

TEST(VideoDevice, GivesTheDirect3DDeviceForBothServices) {
    OrvaTest::HostLogging logging;
    ComPtr<IVideoDevice> device = CreateDevice(logging);
    ASSERT_TRUE(device);
    ComPtr<ID3D11Device> primary = D3DDeviceOf(device.Get(), VIDEO_DEVICE_SERVICE);
    ComPtr<ID3D11Device> secondary = D3DDeviceOf(device.Get(), SECONDARY_DEVICE_SERVICE);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary, secondary);
    EXPECT_EQ(primary->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_1);
    EXPECT_TRUE(DeviceWorks(primary.Get()));

    // Created thread-safe for the shared immediate context.
    ComPtr<ID3D10Multithread> multithread;
    ASSERT_TRUE(SUCCEEDED(primary.As(&multithread)));
    EXPECT_TRUE(multithread->GetMultithreadProtected());
}

TEST(VideoDevice, ResetGivesANewWorkingDevice) {
    OrvaTest::HostLogging logging;
    ComPtr<IVideoDevice> device = CreateDevice(logging);
    ASSERT_TRUE(device);
    ComPtr<ID3D11Device> before = D3DDeviceOf(device.Get());
    ASSERT_TRUE(before);
    logging.Logger().ClearMessages();

    EXPECT_EQ(device->ResetDevice(), 0);
    ComPtr<ID3D11Device> after = D3DDeviceOf(device.Get());
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_TRUE(DeviceWorks(after.Get()));
    EXPECT_TRUE(logging.Logger().Contains(L"FeatureLevel: 45312"));
    // The old device is still usable by whoever holds it until they let go.
    EXPECT_TRUE(DeviceWorks(before.Get()));
}

}  // namespace
