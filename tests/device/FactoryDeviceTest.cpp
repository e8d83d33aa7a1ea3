// A host's view: the video device through the module's exported factory.
#include <gtest/gtest.h>

#include <d3d11.h>
#include <oleauto.h>

#include "ICardType.h"
#include "IVideoDevice.h"
#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "tests/support/HostLogging.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

using OrvaTest::ModuleFactory;

// Follows one device through its whole life. The raw pointer carries the reference the host
// receives from the factory, and every ComPtr filled below adds one that has to be gone before the
// final count is checked.
TEST(FactoryVideoDevice, HostCreatesQueriesResetsAndReleases) {
    VideoDeviceFactory* factory = ModuleFactory();
    ASSERT_NE(factory, nullptr);
    OrvaPlayer::Host::HostWindow window(320, 240);
    OrvaTest::HostLogging logging;

    IVideoDevice* device = nullptr;
    ASSERT_EQ(factory->CreateVideoDevice(window.Handle64(), logging.Attributes(), &device), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceType(), 4u);
    EXPECT_TRUE(logging.Logger().Contains(L"FeatureLevel: 45312"));

    // QueryInterface answers IUnknown and IVideoDevice with the same pointer,
    // never ICardType.
    ComPtr<IUnknown> unknown;
    ComPtr<IVideoDevice> again;
    ASSERT_EQ(device->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf())), S_OK);
    ASSERT_EQ(device->QueryInterface(IID_IVideoDevice, reinterpret_cast<void**>(again.GetAddressOf())), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(device));
    EXPECT_EQ(again.Get(), device);
    // A non-null marker makes it visible that a refused QueryInterface clears its output.
    void* card = reinterpret_cast<void*>(1);
    EXPECT_EQ(device->QueryInterface(IID_ICardType, &card), E_NOINTERFACE);
    EXPECT_EQ(card, nullptr);
    EXPECT_EQ(device->QueryInterface(IID_IVideoDevice, nullptr), E_POINTER);

    ComPtr<ICardType> cardType;
    ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, IID_ICardType, reinterpret_cast<void**>(cardType.GetAddressOf())),
              0);
    ASSERT_TRUE(cardType);
    // ICardType is a separate base at another address within the object, reachable through
    // GetService only, so the two pointers must not be cast into each other.
    EXPECT_NE(static_cast<void*>(cardType.Get()), static_cast<void*>(device));

    ComPtr<ID3D11Device> d3d;
    ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf())),
              0);
    ASSERT_TRUE(d3d);
    EXPECT_EQ(device->SetWindow(window.Handle64()), 0);
    EXPECT_EQ(device->ResetDevice(), 0);
    ComPtr<ID3D11Device> reset;
    ASSERT_EQ(device->GetService(SECONDARY_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                 reinterpret_cast<void**>(reset.GetAddressOf())),
              0);
    EXPECT_TRUE(reset);
    // The old device is still held by d3d, so its address cannot be reused and a different pointer
    // really means a new device.
    EXPECT_NE(reset, d3d);

    // The second base shares the object's count: after our references go the
    // host's last Release destroys it.
    again = nullptr;
    unknown = nullptr;
    cardType = nullptr;
    // The two Direct3D devices still held here refer to other objects and do not add to this
    // count.
    EXPECT_EQ(device->Release(), 0u);
}

// Without attributes there is no logger and no option to read, and window 0 names no window.
// Creation must still succeed and hand over exactly one reference.
TEST(FactoryVideoDevice, NullAttributeStoreStillGivesADevice) {
    VideoDeviceFactory* factory = ModuleFactory();
    ASSERT_NE(factory, nullptr);
    IVideoDevice* device = nullptr;
    ASSERT_EQ(factory->CreateVideoDevice(0, nullptr, &device), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
