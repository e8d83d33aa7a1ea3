// The video device on the machine's real Direct3D 11 device.
#include <gtest/gtest.h>

#include <dxgi.h>
#include <oleauto.h>

#include <atomic>
#include <string>
#include <thread>

#include "ICardType.h"
#include "IVideoDevice.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "device/DX11VideoDevice.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"
#include "tests/support/ImportPatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

// The creation result leaves only through the optional pointer. Tests that leave it out judge by
// the returned pointer, so each of them asserts it before use.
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
    // Zeroed first, so that when no device or adapter can be had the caller gets vendor 0 and an
    // empty description instead of leftover stack contents.
    DXGI_ADAPTER_DESC desc = {};
    OrvaTest::D3DTestDevice reference;
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    if (reference.Valid() && SUCCEEDED(ComPtr<ID3D11Device>(reference.Device()).As(&dxgiDevice)) &&
        SUCCEEDED(dxgiDevice->GetAdapter(adapter.GetAddressOf())))
        adapter->GetDesc(&desc);
    return desc;
}

// A refused request becomes a null pointer, so callers can assert on the pointer alone. On success
// the ComPtr takes over the reference that GetService handed out and releases it when the test
// ends.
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
    // CreateRenderTargetView below fails on a texture made without this flag.
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> view;
    if (FAILED(d3d->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()))) return false;
    if (FAILED(d3d->CreateRenderTargetView(texture.Get(), nullptr, view.GetAddressOf()))) return false;
    ComPtr<ID3D11DeviceContext> context;
    d3d->GetImmediateContext(context.GetAddressOf());
    // Pure red tells a real clear from untouched zero memory and from swapped red and blue
    // channels, which would read back as 0xFF0000FF.
    const float red[4] = {1, 0, 0, 1};
    context->ClearRenderTargetView(view.Get(), red);
    // The same description is reused for the readback copy. A staging texture may carry no bind
    // flags, and only a texture with CPU read access can be mapped for reading, while size and
    // format must stay the same for CopyResource.
    desc.BindFlags = 0;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(d3d->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()))) return false;
    context->CopyResource(staging.Get(), texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Map without the do-not-wait flag blocks until the GPU has finished the clear and the copy,
    // so no flush or query is needed before the pixel is read.
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    const uint32_t pixel = *static_cast<const uint32_t*>(mapped.pData);
    context->Unmap(staging.Get(), 0);
    // B8G8R8A8 lies in memory as blue, green, red, alpha. Opaque red is the bytes 00 00 FF FF,
    // which a little-endian read turns into 0xFFFF0000.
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
    // The level is logged in decimal: 45312 is 0xB100, the value of D3D_FEATURE_LEVEL_11_1.
    EXPECT_TRUE(logging.Logger().Contains(L"FeatureLevel: 45312"));

    const DXGI_ADAPTER_DESC desc = DefaultAdapterDesc();
    std::wstring name(desc.Description);
    // The expected name is trimmed of spaces at both ends. For "  Card " the last other character
    // is at index 5, so six characters are kept, and the next line starts at index 2, which leaves
    // "Card".
    name = name.substr(0, name.find_last_not_of(L' ') + 1);
    name = name.substr(name.find_first_not_of(L' '));
    // Both ids are written in decimal, so vendor 0x10DE appears as 4318.
    const std::wstring adapterLine = L"Use adapter " + name + L"(" + std::to_wstring(desc.VendorId) + L":" +
                                     std::to_wstring(desc.DeviceId) + L")";
    bool found = false;
    // The messages are walked by hand, since level, file and function must be checked on the very
    // message that carries this text. Without the found flag a missing line would pass, because no
    // expectation in the loop would run.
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
    // Both answers are compared in both directions, so on an adapter of a third vendor each of
    // them has to be false.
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
    // The two services must lead to one and the same Direct3D device, not to two equivalent ones.
    EXPECT_EQ(primary, secondary);
    EXPECT_EQ(primary->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_1);
    EXPECT_TRUE(DeviceWorks(primary.Get()));

    // Created thread-safe for the shared immediate context.
    ComPtr<ID3D10Multithread> multithread;
    // Protection is off by default on a Direct3D 11 device, so a true answer means that it was
    // switched on during creation.
    ASSERT_TRUE(SUCCEEDED(primary.As(&multithread)));
    EXPECT_TRUE(multithread->GetMultithreadProtected());
}

TEST(VideoDevice, ResetGivesANewWorkingDevice) {
    OrvaTest::HostLogging logging;
    ComPtr<IVideoDevice> device = CreateDevice(logging);
    ASSERT_TRUE(device);
    ComPtr<ID3D11Device> before = D3DDeviceOf(device.Get());
    ASSERT_TRUE(before);
    // State left bound on the old context must not keep its objects alive.
    ComPtr<ID3D11DeviceContext> oldContext;
    before->GetImmediateContext(oldContext.GetAddressOf());
    D3D11_VIEWPORT viewport = {0, 0, 16, 16, 0, 1};
    // The viewport is only a marker: clearing a context's state resets the number of bound
    // viewports to 0, which can be read back after the reset.
    oldContext->RSSetViewports(1, &viewport);
    logging.Logger().ClearMessages();

    EXPECT_EQ(device->ResetDevice(), 0);
    // The count is both input and output: 1 goes in as the room in the array, and the number of
    // viewports actually bound comes out.
    UINT viewports = 1;
    oldContext->RSGetViewports(&viewports, &viewport);
    EXPECT_EQ(viewports, 0u) << "the old context was not cleared";
    oldContext = nullptr;
    ComPtr<ID3D11Device> after = D3DDeviceOf(device.Get());
    ASSERT_TRUE(after);
    // The old device is still held here, so its address cannot have been reused for the new one,
    // and comparing the pointers is meaningful.
    EXPECT_NE(after, before);
    EXPECT_TRUE(DeviceWorks(after.Get()));
    EXPECT_TRUE(logging.Logger().Contains(L"FeatureLevel: 45312"));
    // The old device is still usable by whoever holds it until they let go.
    EXPECT_TRUE(DeviceWorks(before.Get()));
}

TEST(VideoDevice, AnswersNoOtherServiceAndStoresNothing) {
    OrvaTest::HostLogging logging;
    ComPtr<IVideoDevice> device = CreateDevice(logging);
    ASSERT_TRUE(device);
    const GUID kOtherService = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    const struct {
        GUID service;
        IID riid;
    } cases[] = {
        {VIDEO_DEVICE_SERVICE, IID_IVideoDevice},
        {VIDEO_DEVICE_SERVICE, __uuidof(ID3D11DeviceContext)},
        {VIDEO_DEVICE_SERVICE, __uuidof(IDXGIDevice)},
        {VIDEO_DEVICE_SERVICE, IID_IUnknown},
        {SECONDARY_DEVICE_SERVICE, IID_ICardType},
        {SECONDARY_DEVICE_SERVICE, __uuidof(ID3D11DeviceContext)},
        {kOtherService, __uuidof(ID3D11Device)},
        {kOtherService, IID_ICardType},
        {GUID{}, __uuidof(ID3D11Device)},
    };
    for (const auto& c : cases) {
        // A recognisable non-null value, so that a write of any kind, even of null, shows up in
        // the second check.
        void* object = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(device->GetService(c.service, c.riid, &object), ERR_NO_DEVICE);
        EXPECT_EQ(object, reinterpret_cast<void*>(0x1234));
    }
    // Both pairs succeed with a real output pointer in other tests, so the null pointer is the
    // only reason for refusal.
    EXPECT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), nullptr), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, IID_ICardType, nullptr), ERR_INVALID_ARGUMENT);
}

TEST(VideoDevice, CardTypeSharesTheDeviceCount) {
    OrvaTest::HostLogging logging;
    ComPtr<IVideoDevice> device = CreateDevice(logging);
    ASSERT_TRUE(device);
    // A raw pointer, because the test checks the count returned by its final Release, which a
    // ComPtr would hide.
    ICardType* card = nullptr;
    ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, IID_ICardType, reinterpret_cast<void**>(&card)), 0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(device->AddRef(), 3u);  // ours, the card type's, this one
    EXPECT_EQ(device->Release(), 2u);
    // The card type's IUnknown answers the device, never itself.
    ComPtr<IVideoDevice> fromCard;
    ASSERT_EQ(card->QueryInterface(IID_IVideoDevice, reinterpret_cast<void**>(fromCard.GetAddressOf())), S_OK);
    EXPECT_EQ(fromCard, device);
    void* self = reinterpret_cast<void*>(1);
    EXPECT_EQ(card->QueryInterface(IID_ICardType, &self), E_NOINTERFACE);
    EXPECT_EQ(self, nullptr);
    // This reference has to go first: with it released, the device and the card type account for
    // 2, and the card's Release below leaves 1.
    fromCard = nullptr;
    EXPECT_EQ(card->Release(), 1u);
}

// Global because the replacement for SysFreeString is a plain function pointer and cannot carry
// captured state.
std::vector<BSTR> g_freed;
BSTR WINAPI AllocateNothing(const OLECHAR*) { return nullptr; }

TEST(VideoDevice, AdapterDescriptionReplacesAndFreesTheHostsString) {
    OrvaTest::HostLogging logging;
    ComPtr<IVideoDevice> device = CreateDevice(logging);
    ASSERT_TRUE(device);
    using FreeFunction = void(WINAPI*)(BSTR);
    // Taken from the library's export table, so it still reaches the real function once the import
    // is patched. Calling SysFreeString by name from the recorder would lead back into the
    // recorder without end. It is static because a member function of a local class cannot use an
    // automatic variable.
    static FreeFunction realFree = reinterpret_cast<FreeFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "SysFreeString")));
    ASSERT_NE(realFree, nullptr);
    struct Recorder {
        static void WINAPI Free(BSTR text) {
            g_freed.push_back(text);
            realFree(text);
        }
    };
    // The list outlives the test, so a repeated run would otherwise start with old entries.
    g_freed.clear();
    OrvaTest::ImportPatch freePatch(GetModuleHandleW(nullptr), "oleaut32.dll", "SysFreeString",
                                    reinterpret_cast<void*>(&Recorder::Free));
    ASSERT_TRUE(freePatch.Applied());

    BSTR description = nullptr;
    ASSERT_EQ(device->GetAdapterDescription(&description), 0);
    EXPECT_TRUE(g_freed.empty());  // nothing to free yet
    ASSERT_NE(description, nullptr);
    // Kept for its address only. After the next call it points to freed memory and may be compared
    // but not read, which is why the text is copied into name now.
    const BSTR first = description;
    const std::wstring name(first);
    EXPECT_FALSE(name.empty());

    ASSERT_EQ(device->GetAdapterDescription(&description), 0);
    ASSERT_EQ(g_freed.size(), 1u);
    EXPECT_EQ(g_freed[0], first);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(std::wstring(description), name);
    // SysStringLen reads the length stored with the string, while the comparison above stops at
    // the terminator, so the two together show that the stored length is right too.
    EXPECT_EQ(SysStringLen(description), name.size());

    // Out of memory: the old copy is freed all the same and nothing dangles.
    {
        OrvaTest::ImportPatch allocPatch(GetModuleHandleW(nullptr), "oleaut32.dll", "SysAllocString",
                                         reinterpret_cast<void*>(&AllocateNothing));
        ASSERT_TRUE(allocPatch.Applied());
        const BSTR second = description;
        EXPECT_EQ(device->GetAdapterDescription(&description), ERR_OUT_OF_MEMORY);
        EXPECT_EQ(description, nullptr);
        ASSERT_EQ(g_freed.size(), 2u);
        EXPECT_EQ(g_freed[1], second);
    }
    EXPECT_EQ(device->GetAdapterDescription(nullptr), ERR_INVALID_ARGUMENT);
}

TEST(VideoDevice, SetWindowIsAcceptedAndUsedByTheNextProbe) {
    OrvaTest::HostLogging logging;
    OrvaPlayer::Host::HostWindow window(320, 200);
    ComPtr<IVideoDevice> device = CreateDevice(logging, window.Handle64());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->SetWindow(0), 0);
    EXPECT_EQ(device->ResetDevice(), 0);  // a window on no output still finds one
    EXPECT_EQ(device->SetWindow(window.Handle64()), 0);
    EXPECT_EQ(device->ResetDevice(), 0);
    // The other bits depend on the display and the adapter.
    EXPECT_EQ(device->GetHdrCaps() & HDR_CAPS_SHADER, HDR_CAPS_SHADER);
}

TEST(VideoDevice, ServiceCallsNeverSeeAResetHalfDone) {
    OrvaTest::HostLogging logging(1);  // keep the resets quiet
    ComPtr<IVideoDevice> device = CreateDevice(logging);
    ASSERT_TRUE(device);
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::atomic<int> answers{0};
    std::thread reader([&] {
        while (!done) {
            ComPtr<ID3D11Device> d3d;
            const int32_t qr = device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                                  reinterpret_cast<void**>(d3d.GetAddressOf()));
            // Misses are counted here and judged on the test's thread after the join, since a
            // failed ASSERT in this lambda would leave only the lambda.
            if (qr != 0 || !d3d) ++misses;
            ++answers;
            // The answer is not used; the call is there to run against the resets as well.
            device->GetHdrCaps();
        }
    });
    int resets = 0;
    // The comparison binds tighter than the assignment, so each successful reset adds 1.
    for (int i = 0; i < 8; ++i) resets += device->ResetDevice() == 0;
    done = true;
    // The reader uses the device and the locals by reference, so it has to end before they do. No
    // ASSERT may stand between its start and this join: an early return would destroy a running
    // std::thread, which terminates the program.
    reader.join();
    EXPECT_EQ(resets, 8);
    EXPECT_EQ(misses, 0);
    // Without this check a reader that never got to run would pass with zero misses.
    EXPECT_GT(answers, 0);
}

}  // namespace
