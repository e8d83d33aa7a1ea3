// The canvas chain in a real window: swap-chain creation, presentation,
// resizing, off-screen canvases, device loss and present failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/support/ForeignVideoDevice.h"
#include "tests/support/ComSlots.h"
#include "OrvaResultCodes.h"
#include "device/DX11VideoDevice.h"
#include "frame/LoggerHolder.h"
#include "output/DX11CanvasChain.h"
#include "tests/output/CanvasChainFixture.h"
#include "tests/output/PresentFault.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::CanvasChainFixture;

namespace {

// --- swap-chain creation -------------------------------------------------------

struct CreationRecord {
    int calls = 0;
    HWND window = nullptr;
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    bool fullscreenDesc = false;
    bool output = false;
    HRESULT result = S_OK;  // a failure replaces the real call
};
// Global because a function placed in a COM table gets no argument of ours: tests preset the
// result here and read back what was recorded.
CreationRecord g_creation;
using CreateForHwnd = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory2*, IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                                  const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*,
                                                  IDXGISwapChain1**);
CreateForHwnd g_createOriginal = nullptr;

// Copies the description by value, since the caller's structure need not outlive the call, and
// notes for the two optional pointers just whether they were given. With a failure preset, the
// call is still counted but the real function is not reached and swapChain is left untouched.
HRESULT STDMETHODCALLTYPE RecordingCreateForHwnd(IDXGIFactory2* factory, IUnknown* device, HWND window,
                                                 const DXGI_SWAP_CHAIN_DESC1* desc,
                                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen,
                                                 IDXGIOutput* output, IDXGISwapChain1** swapChain) {
    ++g_creation.calls;
    g_creation.window = window;
    g_creation.desc = *desc;
    g_creation.fullscreenDesc = fullscreen != nullptr;
    g_creation.output = output != nullptr;
    if (FAILED(g_creation.result)) return g_creation.result;
    return g_createOriginal(factory, device, window, desc, fullscreen, output, swapChain);
}

// Which system functions the release probes find.
bool g_hasEntryZero = true;
bool g_hasProcessCritical = false;
using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);
GetProcAddressFunction g_getProcAddressOriginal = nullptr;

// Hides or reveals two kernel functions according to the flags above and forwards every other
// lookup, so the rest of the process keeps working while the import is replaced.
FARPROC WINAPI ProbingGetProcAddress(HMODULE module, LPCSTR name) {
    // GetProcAddress also accepts an ordinal, passed as a pointer whose high word is zero. Ordinal
    // 17 arrives as address 0x11, and strcmp on that would crash.
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name))) {
        if (std::strcmp(name, "VirtualAllocFromApp") == 0 && !g_hasEntryZero) return nullptr;
        // The answer for a present function just has to be non-null. The address given has another
        // signature and must not be called under this name.
        if (std::strcmp(name, "IsProcessCritical") == 0)
            return g_hasProcessCritical ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&ProbingGetProcAddress)) : nullptr;
    }
    return g_getProcAddressOriginal(module, name);
}

// Watches how the chain asks DXGI for its swap chain. The factory function is replaced in SetUp,
// and tests then call Create under the conditions they have set.
class CanvasChainCreation : public CanvasChainFixture {
protected:
    void SetUp() override {
        CanvasChainFixture::SetUp();
        // One swap chain per window: the fixture's goes before each new one.
        m_chain = nullptr;
        // This factory is made just to reach the function table. The chain finds its own factory
        // through the adapter, and the replacement acts there too because both objects use the
        // same table.
        ComPtr<IDXGIFactory2> factory;
        ASSERT_HRESULT_SUCCEEDED(CreateDXGIFactory1(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf())));
        m_factoryPatch = std::make_unique<OrvaTest::VtablePatch>(factory.Get(), OrvaTest::Slots::Dxgi::kFactoryCreateSwapChainForHwnd,
                                                                 reinterpret_cast<void*>(&RecordingCreateForHwnd));
        // Must be set before the first Create, as the recorder calls through it.
        g_createOriginal = m_factoryPatch->OriginalAs<CreateForHwnd>();
        g_creation = CreationRecord{};
    }
    void TearDown() override {
        // The chain goes while its device is still held, and the table is restored before the base
        // class releases that device.
        m_chain = nullptr;
        m_factoryPatch.reset();
        CanvasChainFixture::TearDown();
    }

    // Drops the previous chain first, for two reasons: the window takes one swap chain at a time,
    // and CreateInstance treats an out pointer that already holds something as a fatal error. The
    // result is returned rather than asserted so that tests of failure can compare it.
    int32_t Create() {
        m_chain = nullptr;
        return DX11CanvasChain::CreateInstance(m_device.Get(), LoggerHolder::FromAttributes(m_logging.Attributes()),
                                               m_chain.GetAddressOf());
    }

    std::unique_ptr<OrvaTest::VtablePatch> m_factoryPatch;
};

TEST_F(CanvasChainCreation, ScreenSizedSdrBuffersWithTheSwapEffectOfTheRelease) {
    // The first probe decides alone when it succeeds: with VirtualAllocFromApp found, the result
    // is three buffers and FLIP_DISCARD whatever IsProcessCritical says. Without it,
    // IsProcessCritical chooses between three FLIP_SEQUENTIAL buffers and a single DISCARD buffer.
    struct Case {
        bool entryZero, processCritical;
        UINT bufferCount;
        DXGI_SWAP_EFFECT effect;
    } cases[] = {
        {true, false, 3, DXGI_SWAP_EFFECT_FLIP_DISCARD},
        {true, true, 3, DXGI_SWAP_EFFECT_FLIP_DISCARD},
        {false, true, 3, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL},
        {false, false, 1, DXGI_SWAP_EFFECT_DISCARD},
    };
    // Replaces the import of the executable itself, so it catches lookups made by code linked into
    // this test program, not those made inside other DLLs.
    OrvaTest::ImportPatch probe(GetModuleHandleW(nullptr), "kernel32.dll", "GetProcAddress",
                                reinterpret_cast<void*>(&ProbingGetProcAddress));
    ASSERT_TRUE(probe.Applied());
    // Needed before the first Create, because the replacement forwards other names through it.
    g_getProcAddressOriginal = probe.OriginalAs<GetProcAddressFunction>();

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry 0 " << c.entryZero << ", IsProcessCritical " << c.processCritical);
        g_hasEntryZero = c.entryZero;
        g_hasProcessCritical = c.processCritical;
        // Restarts the count, so the check for one call below holds for each case separately.
        g_creation = CreationRecord{};
        ASSERT_EQ(Create(), 0);
        ASSERT_EQ(g_creation.calls, 1);
        const DXGI_SWAP_CHAIN_DESC1& d = g_creation.desc;
        EXPECT_EQ(g_creation.window, m_window.Handle());
        // The buffers start at the size of the screen, not of the window; fitting them to the
        // client area is left to the first BeginPresent, checked at the end of the loop.
        EXPECT_EQ(d.Width, UINT(GetSystemMetrics(SM_CXSCREEN)));
        EXPECT_EQ(d.Height, UINT(GetSystemMetrics(SM_CYSCREEN)));
        EXPECT_EQ(d.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_FALSE(d.Stereo);
        EXPECT_EQ(d.SampleDesc.Count, 1u);
        EXPECT_EQ(d.SampleDesc.Quality, 0u);
        EXPECT_EQ(d.BufferUsage, UINT(DXGI_USAGE_RENDER_TARGET_OUTPUT));
        EXPECT_EQ(d.Scaling, DXGI_SCALING_STRETCH);
        EXPECT_EQ(d.AlphaMode, DXGI_ALPHA_MODE_UNSPECIFIED);
        EXPECT_EQ(d.Flags, 0u);
        EXPECT_EQ(d.BufferCount, c.bufferCount);
        EXPECT_EQ(d.SwapEffect, c.effect);
        EXPECT_FALSE(g_creation.fullscreenDesc);
        EXPECT_FALSE(g_creation.output);

        // Every kind of swap chain presents and follows the window.
        int32_t result = -1;
        // On a 1920 x 1080 screen the buffers were created 1920 wide, yet this target must be 1280
        // wide, which shows the resize took place. The result starts at -1 so that an unwritten
        // value cannot pass for success.
        ComPtr<ICanvas> canvas = Begin(&result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(TargetDesc(canvas.Get()).Width, UINT(kWidth));
        EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
    }
}

// One refusal leaves two log lines: the inner one carries the HRESULT from DXGI, the outer one the
// module's own result code. The out pointer stays null.
TEST_F(CanvasChainCreation, RefusedSwapChainFailsTheCreation) {
    g_creation.result = DXGI_ERROR_UNSUPPORTED;
    EXPECT_EQ(Create(), ERR_CREATE_RESOURCE);
    EXPECT_FALSE(m_chain);
    EXPECT_EQ(Count(L"IDXGIFactory::CreateSwapChain failed: hr = 0x887A0004\r\n"), 1u);
    EXPECT_EQ(Count(L"CreateSwapChain failed: qr = -19542"), 1u);
    EXPECT_EQ(LevelOf(L"CreateSwapChain failed: qr = -19542"), 1u);
}

// OnDeviceReset keeps the outcome of making the new swap chain as the chain's status. While that
// is a failure, later calls return it; another loss and reset with a working creation clears it.
TEST_F(CanvasChainCreation, FailedResetLeavesTheFailureAsStatusUntilAGoodOne) {
    ASSERT_EQ(Create(), 0);
    m_chain->OnDeviceLost();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_logging.Logger().ClearMessages();
    // Set after the first Create, so that just the creation during the reset is refused.
    g_creation.result = DXGI_ERROR_UNSUPPORTED;
    m_chain->OnDeviceReset();
    const auto messages = m_logging.Logger().Messages();
    // The refused DXGI call is logged first and the reset's own report second, hence index 1 for
    // the text and function name below.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, L"CreateSwapChain failed: qr = -19542");
    EXPECT_EQ(messages[1].function, L"OrvaMediaAPI::Impl::DX11CanvasChain::OnDeviceReset");
    int32_t result = 0;
    ComPtr<ICanvas> canvas = Begin(&result);
    EXPECT_EQ(result, ERR_CREATE_RESOURCE);
    EXPECT_FALSE(canvas);
    // An off-screen canvas needs no swap chain, yet it is refused with the same stored status.
    EXPECT_EQ(m_chain->CreateCanvas(8, 8, 0, canvas.GetAddressOf()), ERR_CREATE_RESOURCE);

    g_creation.result = S_OK;
    // The stored failure is cleared by a full second round, not by the factory merely working
    // again.
    m_chain->OnDeviceLost();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_chain->OnDeviceReset();
    canvas = Begin(&result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(canvas);
}

// Platform answers that stop the creation before the swap chain is asked for.
constexpr HRESULT kRefusal = E_NOINTERFACE;
using QueryFunction = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, REFIID, void**);
QueryFunction g_deviceQueryOriginal = nullptr;
// Refuses a single interface and forwards the others, so the device stays usable for every other
// query made during the creation.
HRESULT STDMETHODCALLTYPE QueryWithoutDxgiDevice(IUnknown* self, REFIID iid, void** object) {
    if (iid == __uuidof(IDXGIDevice)) {
        *object = nullptr;
        return kRefusal;
    }
    return g_deviceQueryOriginal(self, iid, object);
}
HRESULT STDMETHODCALLTYPE NoAdapter(IDXGIDevice*, IDXGIAdapter** adapter) {
    *adapter = nullptr;
    return kRefusal;
}
HRESULT STDMETHODCALLTYPE NoParent(IDXGIObject*, REFIID, void** parent) {
    *parent = nullptr;
    return kRefusal;
}
// GetImmediateContext returns void, so a null context is the one sign of failure the caller can
// see.
void STDMETHODCALLTYPE NoImmediateContext(ID3D11Device*, ID3D11DeviceContext** context) { *context = nullptr; }

// Breaks, one at a time, the steps that lead from the device to its factory: context, IDXGIDevice,
// adapter, parent. Each must end in ERR_FAILED without a swap chain being asked for.
TEST_F(CanvasChainCreation, PlatformRefusalsBeforeTheSwapChainFailTheCreation) {
    ComPtr<ID3D11Device> device = Device();
    // These objects are fetched before anything is replaced, because the replacements would refuse
    // the very calls used here.
    ComPtr<IDXGIDevice> dxgiDevice;
    ASSERT_HRESULT_SUCCEEDED(device.As(&dxgiDevice));
    ComPtr<IDXGIAdapter> adapter;
    ASSERT_HRESULT_SUCCEEDED(dxgiDevice->GetAdapter(adapter.GetAddressOf()));
    struct Case {
        void* object;
        size_t slot;
        void* replacement;
        const wchar_t* message;
    } cases[] = {
        {device.Get(), OrvaTest::Slots::Device::kGetImmediateContext, reinterpret_cast<void*>(&NoImmediateContext), L"GetImmediateContext failed!\r\n"},
        {device.Get(), OrvaTest::Slots::kQueryInterface, reinterpret_cast<void*>(&QueryWithoutDxgiDevice),
         L"QueryInterface IDXGIDevice failed: hr = 0x80004002\r\n"},
        {dxgiDevice.Get(), OrvaTest::Slots::Dxgi::kDeviceGetAdapter, reinterpret_cast<void*>(&NoAdapter), L"GetAdapter failed: hr = 0x80004002\r\n"},
        {adapter.Get(), OrvaTest::Slots::Dxgi::kObjectGetParent, reinterpret_cast<void*>(&NoParent),
         L"QueryInterface IDXGIAdapter failed: hr = 0x80004002\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot);
        m_logging.Logger().ClearMessages();
        g_creation = CreationRecord{};
        {
            // The inner scope puts the slot back before the next case and before the last Create
            // below.
            OrvaTest::VtablePatch patch(c.object, c.slot, c.replacement);
            // Holds a query function just in the case that replaces QueryInterface. In the other
            // cases it is some other function's address under the wrong type, which does no harm
            // because QueryWithoutDxgiDevice is not installed then.
            g_deviceQueryOriginal = patch.OriginalAs<QueryFunction>();
            EXPECT_EQ(Create(), ERR_FAILED);
        }
        EXPECT_FALSE(m_chain);
        EXPECT_EQ(g_creation.calls, 0);
        // Comparing the whole list also checks the order, inner cause before outer report, and
        // that nothing else was logged.
        EXPECT_EQ(Texts(), (std::vector<std::wstring>{c.message, L"CreateSwapChain failed: qr = -19543"}));
        for (const auto& message : m_logging.Logger().Messages()) EXPECT_EQ(message.level, 1u) << message.text;
        EXPECT_EQ(m_logging.Logger().Messages()[0].function, L"OrvaMediaAPI::Impl::DX11CanvasChain::CreateSwapChain");
    }
    // With the table restored, creation works again, so the refusals left nothing behind on the
    // device.
    EXPECT_EQ(Create(), 0);
}

// --- presentation ----------------------------------------------------------------

class CanvasChainTest : public CanvasChainFixture {};

// Resizes the window between frames and expects canvas and texture to match it exactly. The last
// step, 641 x 359, uses odd numbers, so rounding to even sizes would show.
TEST_F(CanvasChainTest, FirstPresentFitsTheBuffersToTheClientAreaAndFollowsIt) {
    struct Step {
        int width, height;
    } steps[] = {{kWidth, kHeight}, {640, 360}, {641, 359}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.width << " x " << step.height);
        m_window.SetClientSize(step.width, step.height);
        int32_t result = -1;
        // Declared inside the loop so that the reference to the back buffer is gone before the
        // next step: DXGI refuses to resize buffers while one is held.
        ComPtr<ICanvas> canvas = Begin(&result);
        ASSERT_EQ(result, 0);
        ASSERT_TRUE(canvas);
        const SIZE size = canvas->GetSize();
        EXPECT_EQ(size.cx, step.width);
        EXPECT_EQ(size.cy, step.height);
        EXPECT_EQ(canvas->GetTag(), 0u);
        const D3D11_TEXTURE2D_DESC desc = TargetDesc(canvas.Get());
        EXPECT_EQ(desc.Width, UINT(step.width));
        EXPECT_EQ(desc.Height, UINT(step.height));
        EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(Dx11(canvas.Get())->Format(), DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_NE(Dx11(canvas.Get())->View(), nullptr);
        EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
    }
    EXPECT_TRUE(Texts().empty());
}

// Fills in a plausible 2 x 2 rectangle and still reports failure, so code that ignored the return
// value would go on to make a canvas. The error set here is the 1400 expected in the log.
BOOL WINAPI FailingGetClientRect(HWND, RECT* rect) {
    *rect = RECT{1, 2, 3, 4};
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

TEST_F(CanvasChainTest, NoCanvasWithoutAClientArea) {
    // A minimized window has an empty client area. That gives its own result, QR_NO_AREA, apart
    // from the ERR_WIN32 of a failed query.
    m_window.Minimize();
    int32_t result = -1;
    ComPtr<ICanvas> canvas = Begin(&result);
    EXPECT_EQ(result, QR_NO_AREA);
    EXPECT_FALSE(canvas);

    {
        OrvaTest::ImportPatch patch(GetModuleHandleW(nullptr), "user32.dll", "GetClientRect",
                                    reinterpret_cast<void*>(&FailingGetClientRect));
        ASSERT_TRUE(patch.Applied());
        canvas = Begin(&result);
        EXPECT_EQ(result, ERR_WIN32);
        EXPECT_FALSE(canvas);
    }
    EXPECT_EQ(Count(L"GetClientRect failed: winerr = 1400"), 1u);

    // Neither refusal may stick: once the window has an area again, the same chain hands out a
    // canvas.
    m_window.Restore();
    m_window.SetClientSize(kWidth, kHeight);
    canvas = Begin(&result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(canvas);
}

TEST_F(CanvasChainTest, ClearFillsTheBackBuffer) {
    struct Case {
        bool hasRect;
        RECT rect;
        // Red is the lowest byte, then green, then blue, the same order as in the pixel read back.
        // The top byte is replaced by 0xFF, so 0xAB0000FF is read as 0xFF0000FF.
        uint32_t colour;
        uint32_t expected;  // R8G8B8A8 as read
    } cases[] = {
        {false, {}, 0x00000000, 0xFF000000},                // opaque black
        {true, {10, 10, 10, 20}, 0x000000FF, 0xFF000000},  // empty: nothing changes
        {true, {-10, -10, 5, 5}, 0x00FF0000, 0xFFFF0000},  // clamped, clears all: blue
        {false, {}, 0xAB0000FF, 0xFF0000FF},                // top byte ignored: red
    };
    // One canvas serves all cases because their order matters: the empty rectangle in the second
    // case must leave the black of the first, where a clear would have given red, 0xFF0000FF.
    ComPtr<ICanvas> canvas = Begin();
    ASSERT_TRUE(canvas);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        canvas->Clear(c.hasRect ? &c.rect : nullptr, c.colour);
        OrvaTest::Readback pixels = OrvaTest::ReadTexture(Device().Get(), Context(), Dx11(canvas.Get())->Target());
        ASSERT_FALSE(pixels.Empty());
        EXPECT_EQ(pixels.Pixel32(0, 0), c.expected);
        // For the rectangle ending at 5, 5 this corner lies far outside, so blue here proves that
        // the clear covers the whole target and not just the rectangle.
        EXPECT_EQ(pixels.Pixel32(kWidth - 1, kHeight - 1), c.expected);
        EXPECT_EQ(pixels.Pixel32(kWidth / 2, kHeight / 3), c.expected);
    }
    EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
}

TEST_F(CanvasChainTest, OffScreenCanvasHasTheSizeFormatAndTagAsked) {
    ComPtr<ICanvas> canvas;
    ASSERT_EQ(m_chain->CreateCanvas(640, 480, 7, canvas.GetAddressOf()), 0);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->GetSize().cx, 640);
    EXPECT_EQ(canvas->GetSize().cy, 480);
    EXPECT_EQ(canvas->GetTag(), 7u);
    const D3D11_TEXTURE2D_DESC desc = TargetDesc(canvas.Get());
    EXPECT_EQ(desc.Width, 640u);
    EXPECT_EQ(desc.Height, 480u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.MipLevels, 1u);
    EXPECT_EQ(desc.ArraySize, 1u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
    // Render target (0x20) plus shader resource (0x8), so the canvas can be drawn to and then
    // sampled.
    EXPECT_EQ(desc.BindFlags, 0x28u);
    EXPECT_EQ(desc.CPUAccessFlags, 0u);
    EXPECT_EQ(Dx11(canvas.Get())->Format(), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_NE(Dx11(canvas.Get())->View(), nullptr);

    ComPtr<ICanvas> none;
    // A zero size gets as far as Direct3D, which answers E_INVALIDARG. That HRESULT is logged, and
    // the caller receives the general ERR_CREATE_RESOURCE.
    EXPECT_EQ(m_chain->CreateCanvas(0, 0, 1, none.GetAddressOf()), ERR_CREATE_RESOURCE);
    EXPECT_FALSE(none);
    EXPECT_EQ(Count(L"ID3D11Device::CreateTexture2D failed: hr = 0x80070057\r\n"), 1u);
}

// Between loss and reset each call must return ERR_DEVICE_LOST, log nothing and leave its out
// pointer null, even for a canvas begun beforehand.
TEST_F(CanvasChainTest, DeviceLossStopsEverythingUntilTheReset) {
    ComPtr<ICanvas> before = Begin();
    ASSERT_TRUE(before);
    ASSERT_NE(Sample(), nullptr);
    // Placed on the spare swap chain, it also counts presents of the chain under test, since both
    // share one function table.
    OrvaTest::PresentFault counting(Sample(), S_OK);

    m_chain->OnDeviceLost();
    int32_t result = 0;
    ComPtr<ICanvas> canvas = Begin(&result);
    EXPECT_EQ(result, ERR_DEVICE_LOST);
    EXPECT_FALSE(canvas);
    EXPECT_EQ(m_chain->CreateCanvas(64, 64, 0, canvas.GetAddressOf()), ERR_DEVICE_LOST);
    EXPECT_FALSE(canvas);
    OrvaPlayer::Common::IMemoryBuffer* image = nullptr;
    EXPECT_EQ(m_chain->GetCurrentImage(before.Get(), &image), ERR_DEVICE_LOST);
    EXPECT_EQ(image, nullptr);
    // The frame begun before the loss is not presented.
    EXPECT_EQ(m_chain->EndPresent(before.Get()), ERR_DEVICE_LOST);
    EXPECT_EQ(OrvaTest::PresentFault::Calls(), 0);
    EXPECT_TRUE(Texts().empty());
    // This canvas still refers to a buffer of the old swap chain. Holding it could keep that swap
    // chain tied to the window, where the reset has to make a new one.
    before = nullptr;

    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_chain->OnDeviceReset();
    canvas = Begin(&result);
    ASSERT_EQ(result, 0);
    // The new canvas must come from the device as it is after the reset, not from one remembered
    // earlier.
    EXPECT_EQ(Dx11(canvas.Get())->Device(), Device().Get());
    EXPECT_EQ(canvas->GetSize().cx, kWidth);
    EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
    EXPECT_EQ(OrvaTest::PresentFault::Calls(), 1);
    ComPtr<ICanvas> offScreen;
    EXPECT_EQ(m_chain->CreateCanvas(64, 64, 0, offScreen.GetAddressOf()), 0);
}

// Device removal has a result of its own, hung and reset share ERR_DEVICE_LOST, and other failures
// become ERR_PRESENT_FAILED. DXGI_STATUS_OCCLUDED is a success code, so it gives 0 and no log
// line.
TEST_F(CanvasChainTest, PresentFailuresAreTranslatedAndChangeNothingElse) {
    struct Case {
        HRESULT hr;
        int32_t expected;
        const wchar_t* message;
    } cases[] = {
        {DXGI_ERROR_DEVICE_REMOVED, ERR_DEVICE_REMOVED, L"IDXGISwapChain::Present failed: hr = 0x887A0005\r\n"},
        {DXGI_ERROR_DEVICE_HUNG, ERR_DEVICE_LOST, L"IDXGISwapChain::Present failed: hr = 0x887A0006\r\n"},
        {DXGI_ERROR_DEVICE_RESET, ERR_DEVICE_LOST, L"IDXGISwapChain::Present failed: hr = 0x887A0007\r\n"},
        {E_FAIL, ERR_PRESENT_FAILED, L"IDXGISwapChain::Present failed: hr = 0x80004005\r\n"},
        {DXGI_STATUS_OCCLUDED, 0, nullptr},  // a status, not a failure
    };
    ASSERT_NE(Sample(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hr);
        m_logging.Logger().ClearMessages();
        // Also a check on the previous case: a present that failed, even with device removed, must
        // not keep the next frame from beginning.
        ComPtr<ICanvas> canvas = Begin();
        ASSERT_TRUE(canvas);
        {
            // Covers EndPresent alone, and the count starts again with each new fault, hence 1 in
            // every case.
            OrvaTest::PresentFault fault(Sample(), c.hr);
            EXPECT_EQ(m_chain->EndPresent(canvas.Get()), c.expected);
            EXPECT_EQ(OrvaTest::PresentFault::Calls(), 1);
        }
        if (c.message) {
            EXPECT_EQ(Texts(), std::vector<std::wstring>{c.message});
            EXPECT_EQ(LevelOf(c.message), 1u);
        } else {
            EXPECT_TRUE(Texts().empty());
        }
    }
    // The status stays: the next frame is made and presented.
    ComPtr<ICanvas> canvas = Begin();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
}

TEST_F(CanvasChainTest, AnswersItsThreeInterfacesOnOneObject) {
    ComPtr<IUnknown> unknown;
    ComPtr<IVideoDeviceEventCallback> callback;
    ComPtr<ICanvasChain> chain;
    ASSERT_EQ(m_chain->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf())), S_OK);
    ASSERT_EQ(m_chain->QueryInterface(IID_IVideoDeviceEventCallback, reinterpret_cast<void**>(callback.GetAddressOf())),
              S_OK);
    ASSERT_EQ(m_chain->QueryInterface(IID_ICanvasChain, reinterpret_cast<void**>(chain.GetAddressOf())), S_OK);
    // Compared as raw addresses, so no conversion between interface types can hide a difference.
    // One address for all three means that casts between them need no adjustment.
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(m_chain.Get()));
    EXPECT_EQ(static_cast<void*>(callback.Get()), static_cast<void*>(m_chain.Get()));
    EXPECT_EQ(chain.Get(), m_chain.Get());
    // Starts non-null so that the check below proves the refused query cleared it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_chain->QueryInterface(IID_ICanvas, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

// Runs frames, captures and HDR switching against one chain at once, without any lock on the
// test's side. Failures are counted in an atomic and asserted once, after all threads have joined.
TEST_F(CanvasChainTest, PresentingCapturingAndSwitchingFromSeveralThreads) {
    constexpr int kRounds = 25;
    std::atomic<int> failures{0};
    std::thread presenter([&] {
        for (int i = 0; i < kRounds; ++i) {
            ComPtr<ICanvas> canvas;
            const int32_t result = m_chain->BeginPresent(canvas.GetAddressOf());
            if (result != 0 || !canvas) {
                ++failures;
                continue;
            }
            canvas->Clear(nullptr, 0x00102030u + i);
            if (m_chain->EndPresent(canvas.Get()) != 0) ++failures;
        }
    });
    std::thread capturer([&] {
        for (int i = 0; i < kRounds; ++i) {
            ComPtr<ICanvas> canvas;
            OrvaPlayer::Common::IMemoryBuffer* image = nullptr;
            // The order of the conditions matters: if CreateCanvas fails, canvas is null, and
            // GetCurrentImage ends the process on a null canvas. Short-circuiting keeps that call
            // from being made.
            if (m_chain->CreateCanvas(96, 54, 1, canvas.GetAddressOf()) != 0 ||
                m_chain->GetCurrentImage(canvas.Get(), &image) != 0 || !image)
                ++failures;
            // The image is a raw reference owned by the caller, so it is released whenever one was
            // given, whatever the result.
            if (image) image->Release();
        }
    });
    std::thread switcher([&] {
        Hdr10MetaData record = {};
        record.valid = 1;
        for (int i = 0; i < kRounds; ++i) {
            record.maxCLL = uint16_t(i);
            // Even rounds switch HDR10 on and odd rounds off; with 25 rounds the last is i = 24,
            // so the output ends switched on.
            if (m_chain->SetHdr10Metadata(&record) != 0 || m_chain->EnableHdr10Output(i % 2 == 0) != 0) ++failures;
        }
    });
    // All three are joined before the count is read, and before the locals they capture by
    // reference go away.
    presenter.join();
    capturer.join();
    switcher.join();
    EXPECT_EQ(failures.load(), 0);
}

// --- preconditions ---------------------------------------------------------------

// An ICanvas that is not the module's.
struct ForeignCanvas final : ICanvas {
    HRESULT ORVA_CALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts, as the object lives on the test's stack and must not delete itself.
    ULONG ORVA_CALL AddRef() override { return 1; }
    ULONG ORVA_CALL Release() override { return 1; }
    SIZE* ORVA_CALL GetSize(SIZE* result) override { return result; }
    void ORVA_CALL Clear(const RECT*, uint32_t) override {}
    uint32_t ORVA_CALL GetTag() override { return 0; }
};

// An IVideoDevice that is not the module's.
using ForeignDevice = OrvaTest::ForeignVideoDevice;

using CanvasChainDeathTest = CanvasChainTest;

// EXPECT_EXIT runs its statement in a child process and checks the exit code and the error output
// there. The fatal exit therefore leaves this process and its chain intact for the next statement.
TEST_F(CanvasChainDeathTest, BrokenPreconditionsEndInTheFatalErrorHook) {
    ComPtr<ICanvas> canvas = Begin();
    ASSERT_TRUE(canvas);
    // A pointer that already holds a canvas. Out pointers must be null on entry, since overwriting
    // one would lose the reference it holds.
    ICanvas* held = canvas.Get();
    // Any non-null value will do to look occupied; it points to no object and must not be
    // dereferenced.
    OrvaPlayer::Common::IMemoryBuffer* heldBuffer = reinterpret_cast<OrvaPlayer::Common::IMemoryBuffer*>(1);
    OrvaPlayer::Common::IMemoryBuffer* image = nullptr;
    ForeignCanvas foreignCanvas;
    ForeignDevice foreignDevice;
    ICanvasChain* made = nullptr;
    ICanvasChain* heldChain = m_chain.Get();

    // The full message is matched once here, with \d+ for the source line so that edits to the
    // chain do not break the test. The later checks match just the function name.
    EXPECT_EXIT(m_chain->BeginPresent(nullptr), testing::ExitedWithCode(3),
                "OnFatalError: DX11CanvasChain\\(\\d+\\): OrvaMediaAPI::Impl::DX11CanvasChain::BeginPresent");
    EXPECT_EXIT(m_chain->BeginPresent(&held), testing::ExitedWithCode(3), "DX11CanvasChain::BeginPresent");
    EXPECT_EXIT(m_chain->EndPresent(nullptr), testing::ExitedWithCode(3), "DX11CanvasChain::EndPresent");
    EXPECT_EXIT(m_chain->CreateCanvas(8, 8, 0, &held), testing::ExitedWithCode(3), "DX11CanvasChain::CreateCanvas");
    EXPECT_EXIT(m_chain->GetCurrentImage(canvas.Get(), &heldBuffer), testing::ExitedWithCode(3),
                "DX11CanvasChain::GetCurrentImage");
    // The canvas implements the interface but is not a DX11Canvas, so there is no texture of the
    // module's behind it to read.
    EXPECT_EXIT(m_chain->GetCurrentImage(&foreignCanvas, &image), testing::ExitedWithCode(3),
                "DX11CanvasChain::GetCurrentImage");
    EXPECT_EXIT(m_chain->GetCurrentImage(nullptr, &image), testing::ExitedWithCode(3),
                "DX11CanvasChain::GetCurrentImage");
    // The device must be the module's own as well; merely implementing IVideoDevice is not enough.
    EXPECT_EXIT(DX11CanvasChain::CreateInstance(&foreignDevice, LoggerHolder(), &made), testing::ExitedWithCode(3),
                "DX11CanvasChain::CreateInstance");
    EXPECT_EXIT(DX11CanvasChain::CreateInstance(m_device.Get(), LoggerHolder(), &heldChain), testing::ExitedWithCode(3),
                "DX11CanvasChain::CreateInstance");
    EXPECT_EXIT(DX11CanvasChain::CreateInstance(m_device.Get(), LoggerHolder(), nullptr), testing::ExitedWithCode(3),
                "DX11CanvasChain::CreateInstance");
}

}  // namespace
