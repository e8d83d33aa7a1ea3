// What the host gets when the device cannot be made or remade.
#include <gtest/gtest.h>

#include <vector>

#include "ICardType.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/device/PlatformDoubles.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::HostLogging;
using OrvaTest::LevelOf;
using OrvaTest::PlatformDoubles;

namespace {

// The arguments of one intercepted D3D11CreateDevice call. The feature levels are copied because
// the caller's array need only live as long as the call.
struct CreateCall {
    IDXGIAdapter* adapter;
    D3D_DRIVER_TYPE driver;
    HMODULE software;
    UINT flags;
    std::vector<D3D_FEATURE_LEVEL> levels;
    UINT sdk;
};
// Kept at file scope because the replacement is a plain function pointer with no context argument.
// Tests share it, so each one that reads it clears it first.
std::vector<CreateCall> g_calls;

// What a machine without feature level 11_1 answers.
HRESULT WINAPI CreateWithoutLevel11_1(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, HMODULE software, UINT flags,
                                      const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdk, ID3D11Device** device,
                                      D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    g_calls.push_back({adapter, driver, software, flags, std::vector<D3D_FEATURE_LEVEL>(levels, levels + count), sdk});
    // Both outputs are cleared when supplied, so the caller sees a consistent failure: an error
    // code and no objects.
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    (void)level;
    // E_INVALIDARG is 0x80070057, the value the tests look for in the log text.
    return E_INVALIDARG;
}

HRESULT WINAPI CreateFaulting(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT, UINT,
                              ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**) {
    // The volatile qualifiers keep the compiler from removing the null write or reasoning from it,
    // so the access violation really happens at run time.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    return S_OK;
}

// Checks both sides of the failure: the exact arguments passed to Direct3D, and the result and log
// lines the host receives.
TEST(DeviceFailure, NoFeatureLevel11_1GivesNoDeviceAndLogsTheResult) {
    PlatformDoubles doubles;
    g_calls.clear();
    doubles.ReplaceCreateDevice(&CreateWithoutLevel11_1);
    HostLogging logging;
    int32_t result = 0;
    auto device = OrvaTest::CreateVideoDevice(logging, &result);
    EXPECT_EQ(result, ERR_DEVICE_CREATE);
    EXPECT_FALSE(device);

    // Exactly one call means that creation gives up at once, without retrying with a lower feature
    // level or another driver type.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].adapter, nullptr);
    EXPECT_EQ(g_calls[0].driver, D3D_DRIVER_TYPE_HARDWARE);
    EXPECT_EQ(g_calls[0].software, nullptr);
    EXPECT_EQ(g_calls[0].flags, 0x800u);
    EXPECT_EQ(g_calls[0].levels, std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_1});
    EXPECT_EQ(g_calls[0].sdk, 7u);

    const auto messages = logging.Logger().Messages();
    // The messages run from the inside out: the creation step logs the HRESULT first, then its
    // caller logs the library's own code. Stopping here on a wrong count protects the indexing
    // below.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, L"D3D11CreateDevice failed: hr = 0x80070057");
    EXPECT_EQ(messages[0].level, 1u);
    EXPECT_EQ(messages[0].function, L"OrvaMediaAPI::Impl::DX11VideoDevice::_CreateDevices");
    EXPECT_EQ(messages[1].text, L"TryCreateDevices failed: qr = -19541");
    EXPECT_EQ(messages[1].level, 1u);
}

// An access violation during creation must be turned into a result code and not escape to the
// host. The only log line is the outer one, since the fault leaves the creation step before that
// step can report an HRESULT.
TEST(DeviceFailure, FaultInsideCreationIsADeviceException) {
    PlatformDoubles doubles;
    doubles.ReplaceCreateDevice(&CreateFaulting);
    HostLogging logging;
    int32_t result = 0;
    auto device = OrvaTest::CreateVideoDevice(logging, &result);
    EXPECT_EQ(result, ERR_DEVICE_EXCEPTION);
    EXPECT_FALSE(device);
    EXPECT_EQ(logging.Logger().Texts(), std::vector<std::wstring>{L"TryCreateDevices failed: qr = -19522"});
}

// These steps run after the Direct3D device exists, which is why each failing row still logs the
// feature level first; 45312 is 0xB100, D3D_FEATURE_LEVEL_11_1. Missing thread protection is
// tolerated, while the other three steps end creation.
TEST(DeviceFailure, DxgiStepsFailWithTheirMessages) {
    enum Step { kMultithread, kDxgiDevice, kGetAdapter, kAdapterDesc };
    const struct {
        Step step;
        int32_t result;
        const wchar_t* message;  // null: none beyond the constructor's
    } cases[] = {
        {kMultithread, 0, nullptr},  // no thread protection offered: carry on
        {kDxgiDevice, ERR_FAILED, L"QueryInterface IDXGIDevice failed: hr = 0x80004002\r\n"},
        {kGetAdapter, ERR_FAILED, L"GetAdapter failed: hr = 0x8007000E\r\n"},
        {kAdapterDesc, ERR_FAILED, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step);
        PlatformDoubles doubles;
        // The patches go in through the doubles' own device and adapter, so those must exist
        // before any of the calls below.
        ASSERT_TRUE(doubles.Ready());
        switch (c.step) {
            case kMultithread: doubles.RefuseDeviceInterface(__uuidof(ID3D10Multithread), E_NOINTERFACE); break;
            // The doubles obtained their own IDXGIDevice while being constructed, so refusing the
            // interface now affects only later queries.
            case kDxgiDevice: doubles.RefuseDeviceInterface(__uuidof(IDXGIDevice), E_NOINTERFACE); break;
            case kGetAdapter: doubles.FailGetAdapter(E_OUTOFMEMORY); break;
            case kAdapterDesc: doubles.FailAdapterDesc(E_FAIL); break;
        }
        HostLogging logging;
        // Starts at a value no row expects, so a result that was never written cannot pass as
        // success.
        int32_t result = 1;
        auto device = OrvaTest::CreateVideoDevice(logging, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(static_cast<bool>(device), c.result == 0);
        if (c.result == 0) continue;
        std::vector<std::wstring> expected = {L"FeatureLevel: 45312"};
        // The step's own message comes between the feature level and the final line. The row
        // without a message therefore expects two texts and the others three.
        if (c.message) expected.push_back(c.message);
        expected.push_back(L"TryCreateDevices failed: qr = -19543");
        EXPECT_EQ(logging.Logger().Texts(), expected);
        if (c.message) {
            EXPECT_EQ(LevelOf(logging, c.message), 1u);
        }
    }
}

// No platform double is used, so the first row depends on the machine having no active HDR output.
// An absent key behaves like one set to false.
TEST(DeviceFailure, HdrRequiredWithoutHdrOutputGivesNoDevice) {
    const struct {
        bool setKey;
        bool value;
        int32_t result;
    } cases[] = {{true, true, ERR_DEVICE_CREATE}, {true, false, 0}, {false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setKey << c.value);
        HostLogging logging;
        if (c.setKey) logging.Attributes()->SetBool(ATTR_REQUIRE_HDR, c.value);
        int32_t result = 1;
        auto device = OrvaTest::CreateVideoDevice(logging, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(static_cast<bool>(device), c.result == 0);
        if (c.result == 0) continue;
        const auto texts = logging.Logger().Texts();
        // Creation logs other lines before it reaches the HDR check, so the two of interest are
        // read from the end of the list.
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], L"Not support HDR, use DX9.");
        EXPECT_EQ(LevelOf(logging, L"Not support HDR, use DX9."), 3u);
        EXPECT_EQ(texts.back(), L"TryCreateDevices failed: qr = -19541");
    }
}

// The device is created with the real function and the replacement installed only afterwards, so
// the failure hits the reset alone. Clearing the log then leaves just the reset's two messages.
TEST(DeviceFailure, FailedResetLeavesNoDeviceUntilTheNextReset) {
    HostLogging logging;
    int32_t result = -1;
    auto device = OrvaTest::CreateVideoDevice(logging, &result);
    ASSERT_EQ(result, 0);
    PlatformDoubles doubles;
    doubles.ReplaceCreateDevice(&CreateWithoutLevel11_1);
    logging.Logger().ClearMessages();

    EXPECT_EQ(device->ResetDevice(), ERR_DEVICE_CREATE);
    const auto messages = logging.Logger().Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, L"D3D11CreateDevice failed: hr = 0x80070057");
    EXPECT_EQ(messages[1].text, L"CreateDevices failed: qr = -19541\r\n");
    EXPECT_EQ(messages[1].level, 1u);
    EXPECT_EQ(messages[1].function, L"OrvaMediaAPI::Impl::DX11VideoDevice::_TryResetDevice");

    // A marker value that is never dereferenced. It shows that GetService leaves the output
    // untouched when it returns ERR_NO_DEVICE, so callers must go by the result and not by the
    // pointer.
    void* d3d = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), &d3d), ERR_NO_DEVICE);
    EXPECT_EQ(device->GetService(SECONDARY_DEVICE_SERVICE, __uuidof(ID3D11Device), &d3d), ERR_NO_DEVICE);
    EXPECT_EQ(d3d, reinterpret_cast<void*>(0x1));
    // The object itself still answers.
    ComPtr<ICardType> card;
    EXPECT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, IID_ICardType, reinterpret_cast<void**>(card.GetAddressOf())), 0);
    EXPECT_EQ(device->GetDeviceType(), 4u);

    // Passing null puts the real function back. The same object then recovers through another
    // reset, so a host need not recreate it after a failure.
    doubles.ReplaceCreateDevice(nullptr);
    EXPECT_EQ(device->ResetDevice(), 0);
    ComPtr<ID3D11Device> again;
    EXPECT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(again.GetAddressOf())),
              0);
    EXPECT_TRUE(again);
}

// The factory's code is in a separate module with its own import table. The replacement must be
// installed in that module, as patching this program's imports would not affect it.
TEST(DeviceFailure, HostGetsTheCodeAndNoObjectThroughTheFactory) {
    using GetFactory = VideoDeviceFactory* (*)();
    HMODULE module = OrvaTest::RendererModule();
    auto entry = reinterpret_cast<GetFactory>(reinterpret_cast<void*>(GetProcAddress(module, "Orva_GetVideoDeviceFactory")));
    ASSERT_NE(entry, nullptr);
    PlatformDoubles doubles;
    g_calls.clear();
    doubles.ReplaceCreateDevice(&CreateWithoutLevel11_1, module);
    HostLogging logging;
    IVideoDevice* device = nullptr;
    EXPECT_EQ(entry()->CreateVideoDevice(0, logging.Attributes(), &device), -19541);
    EXPECT_EQ(device, nullptr);
    // One recorded call proves that the replacement was reached from inside the module.
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(logging.Logger().Contains(L"D3D11CreateDevice failed: hr = 0x80070057"));
    // The failed object let go of the host's logger.
    EXPECT_EQ(logging.Logger().GetSharedCount(), 2u);
}

// CreateInstance requires a non-null out pointer whose target is null, and breaking either
// condition ends the process. EXPECT_EXIT runs each call in a child process, so the test program
// survives and can check the exit code and the error text.
TEST(DeviceFailureDeathTest, OutPointerThatAlreadyHoldsAnObjectIsAFatalError) {
    HostLogging logging;
    int32_t result = -1;
    auto existing = OrvaTest::CreateVideoDevice(logging, &result);
    ASSERT_TRUE(existing);
    // A borrowed copy with no reference of its own; the ComPtr above keeps the object alive.
    IVideoDevice* out = existing.Get();
    EXPECT_EXIT(DX11VideoDevice::CreateInstance(0, nullptr, LoggerHolder(), &out), ::testing::ExitedWithCode(3),
                "OnFatalError: DX11VideoDevice\\(");
    EXPECT_EXIT(DX11VideoDevice::CreateInstance(0, nullptr, LoggerHolder(), nullptr), ::testing::ExitedWithCode(3),
                "OnFatalError: DX11VideoDevice\\(.*DX11VideoDevice::CreateInstance");
}

}  // namespace
