// The colour effect as a player drives it through the module's export:
// toggled off and on from a menu, platform calls failing inside its pass,
// and device events sent to it while the window thread paints.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "IImageAdjustColor.h"
#include "IImageFilterEffect.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "VideoDeviceFactory.h"
#include "tests/present/ModuleHostFixture.h"
#include "tests/support/AdjustColorReference.h"
#include "tests/support/ComSlots.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace PresenterTest;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr const wchar_t* kProcess = L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::Process";

// An 8-bit store rounds the program's half-step outputs either way.
constexpr float kEightBitTolerance = 0.6f / 255.0f;

OrvaTest::AdjustSettings Settings() {
    OrvaTest::AdjustSettings settings;
    settings.brightness = 10;
    settings.contrast = 30;
    settings.saturation = -60;
    settings.tint = 20;
    return settings;
}

// True when `pixel` is `source` through the adjustment (or untouched).
bool Shows(uint32_t pixel, uint32_t source, bool adjusted) {
    const OrvaTest::Rgba in = OrvaTest::DecodeB8G8R8A8(source);
    const OrvaTest::Rgba out = OrvaTest::DecodeB8G8R8A8(pixel);
    const float actual[4] = {out.r, out.g, out.b, out.a};
    OrvaTest::ReferencePixel expected = {{in.r, in.g, in.b, in.a}, {in.r, in.g, in.b}};
    if (adjusted) expected = OrvaTest::EvaluateAdjustColor(Settings(), OrvaTest::Colour{in.r, in.g, in.b, in.a});
    return OrvaTest::MatchesReference(expected, actual, kEightBitTolerance);
}

class ColourEffectThroughModule : public ModuleHostFixture {
protected:
    void SetUp() override {
        ModuleHostFixture::SetUp();
        ASSERT_EQ(OrvaTest::ModuleFactory()->CreateEffectAdjustColor(m_logging.Attributes(), m_adjust.GetAddressOf()), 0);
        ASSERT_EQ(m_adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(m_effect.GetAddressOf())), S_OK);
        const OrvaTest::AdjustSettings settings = Settings();
        m_adjust->SetBrightness(settings.brightness);
        m_adjust->SetContrast(settings.contrast);
        m_adjust->SetSaturation(settings.saturation);
        m_adjust->SetTint(settings.tint);
    }

    // The 64 x 36 pattern fills the 320 x 180 window: the middle of each
    // quadrant against the pattern's colour.
    void ExpectWindow(const Capture& shot, bool adjusted, const char* what) {
        ASSERT_EQ(shot.width, 320) << what;
        ASSERT_EQ(shot.height, 180) << what;
        const struct {
            int x, y;
            uint32_t source;
        } probes[] = {{80, 45, kRed}, {240, 45, kGreen}, {80, 135, kBlue}, {240, 135, kWhite}};
        for (const auto& probe : probes) {
            const uint32_t pixel = shot.At(probe.x, probe.y);
            EXPECT_TRUE(Shows(pixel, probe.source, adjusted))
                << what << ": " << std::hex << pixel << " at " << std::dec << probe.x << ", " << probe.y;
        }
    }

    ComPtr<ID3D11Device> Direct3DDevice() {
        ComPtr<ID3D11Device> device;
        EXPECT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                       reinterpret_cast<void**>(device.GetAddressOf())),
                  0);
        return device;
    }

    ComPtr<IImageAdjustColor> m_adjust;
    ComPtr<IImageEffect> m_effect;
};

TEST_F(ColourEffectThroughModule, RemovedAndAddedAgainItStillApplies) {
    Hand(PatternFrame(64, 36).Get());
    ASSERT_EQ(m_presenter->AddImageEffect(-1, m_effect.Get()), 0);
    ExpectWindow(PaintOnce(), true, "added");
    m_presenter->RemoveImageEffect(m_effect.Get());
    ExpectWindow(PaintOnce(), false, "removed");
    ASSERT_EQ(m_presenter->AddImageEffect(-1, m_effect.Get()), 0);
    ExpectWindow(PaintOnce(), true, "added again");

    // Out of the array while the device is reset: the presenter does not
    // pass the events on, and adding it again brings it onto the new device.
    m_presenter->RemoveImageEffect(m_effect.Get());
    LoseAndResetTheDevice();
    Hand(PatternFrame(64, 36).Get());
    ExpectWindow(PaintOnce(), false, "removed over a reset");
    ASSERT_EQ(m_presenter->AddImageEffect(0, m_effect.Get()), 0);
    ExpectWindow(PaintOnce(), true, "added again after the reset");
}

HRESULT STDMETHODCALLTYPE RefuseTargetView(ID3D11Device*, ID3D11Resource*, const D3D11_RENDER_TARGET_VIEW_DESC*,
                                           ID3D11RenderTargetView** view) {
    if (view) *view = nullptr;
    return DXGI_ERROR_DEVICE_REMOVED;
}
HRESULT STDMETHODCALLTYPE RefuseSourceView(ID3D11Device*, ID3D11Resource*, const D3D11_SHADER_RESOURCE_VIEW_DESC*,
                                           ID3D11ShaderResourceView** view) {
    if (view) *view = nullptr;
    return E_OUTOFMEMORY;
}
HRESULT STDMETHODCALLTYPE RefuseBuffer(ID3D11Device*, const D3D11_BUFFER_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                       ID3D11Buffer** buffer) {
    if (buffer) *buffer = nullptr;
    return E_INVALIDARG;
}
HRESULT STDMETHODCALLTYPE RefuseMap(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP, UINT,
                                    D3D11_MAPPED_SUBRESOURCE*) {
    return DXGI_ERROR_DEVICE_REMOVED;
}

struct PassFault {
    const char* name;
    bool onContext;
    size_t slot;
    void* replacement;
    const wchar_t* message;
};

// A refused platform call inside the pass is the call's result and a log
// line, never the end of the process; the next pass works again.
TEST_F(ColourEffectThroughModule, PlatformFailuresInsideItsPassAreReturnedAndLogged) {
    const PassFault faults[] = {
        {"target view", false, OrvaTest::Slots::Device::kCreateRenderTargetView, reinterpret_cast<void*>(&RefuseTargetView),
         L"CreateRenderTargetView failed: hr = 0x887A0005"},
        {"source view", false, OrvaTest::Slots::Device::kCreateShaderResourceView, reinterpret_cast<void*>(&RefuseSourceView),
         L"CreateShaderResourceView failed: hr = 0x8007000E"},
        {"vertex buffer", false, OrvaTest::Slots::Device::kCreateBuffer, reinterpret_cast<void*>(&RefuseBuffer),
         L"ID3D11Device::CreateBuffer failed: hr = 0x80070057"},
        {"constants", true, OrvaTest::Slots::Context::kMap, reinterpret_cast<void*>(&RefuseMap),
         L"LoadShader failed: hr = 0x887A0005\r\n"},
    };
    ComPtr<IImageFilterEffect> filter;
    ASSERT_EQ(m_effect->QueryInterface(IID_IImageFilterEffect, reinterpret_cast<void**>(filter.GetAddressOf())), S_OK);
    ASSERT_EQ(filter->Initialize(m_device.Get()), 0);
    ComPtr<ID3D11Device> device = Direct3DDevice();
    ASSERT_TRUE(device);
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.GetAddressOf());
    ComPtr<IImageFrame> source = PatternFrame(8, 8);

    for (const PassFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        ComPtr<IImageFrame> target;
        ASSERT_EQ(m_images->CreateImage(8, 8, target.GetAddressOf(), false), 0);
        m_logging.Logger().ClearMessages();
        {
            void* object = fault.onContext ? static_cast<void*>(context.Get()) : static_cast<void*>(device.Get());
            OrvaTest::VtablePatch patch(object, fault.slot, fault.replacement);
            EXPECT_EQ(filter->Process(source.Get(), target.Get()), ERR_CREATE_RESOURCE);
        }
        const auto messages = m_logging.Logger().Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, fault.message);
        EXPECT_EQ(messages[0].level, 1u);
        EXPECT_EQ(messages[0].file, L"DX11EffectAdjustColor");
        EXPECT_EQ(messages[0].function, kProcess);

        ASSERT_EQ(filter->Process(source.Get(), target.Get()), 0);
        ComPtr<ID3D11Texture2D> texture;
        ASSERT_EQ(target->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())), 0);
        const OrvaTest::Readback pixels = OrvaTest::ReadTexture(device.Get(), context.Get(), texture.Get());
        ASSERT_FALSE(pixels.Empty());
        EXPECT_TRUE(Shows(pixels.Pixel32(1, 1), kRed, true)) << std::hex << pixels.Pixel32(1, 1);
        EXPECT_TRUE(Shows(pixels.Pixel32(6, 6), kWhite, true)) << std::hex << pixels.Pixel32(6, 6);
    }
}

// What the race test sees from inside the effect's pass: its constant
// buffer is the only thing a paint maps.
struct PassProbe {
    using MapFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP, UINT,
                                              D3D11_MAPPED_SUBRESOURCE*);
    MapFn map = nullptr;
    std::atomic<int> passes{0};
    std::atomic<int> eventsInFlight{0};
    std::atomic<int> overlaps{0};
};
PassProbe g_probe;

HRESULT STDMETHODCALLTYPE MapDuringPass(ID3D11DeviceContext* context, ID3D11Resource* resource, UINT subresource,
                                        D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
    ++g_probe.passes;
    // Holds the pass open a little (at most 2 ms) for the host's next event,
    // then long enough for that event to reach the effect.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (g_probe.eventsInFlight.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (g_probe.eventsInFlight.load() > 0) {
        ++g_probe.overlaps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g_probe.map(context, resource, subresource, type, flags, mapped);
}

// A host that sends device events to every object it holds, the effect
// among them, while its window thread paints: the events wait for the pass
// and the pass for the events.
TEST_F(ColourEffectThroughModule, DeviceEventsWhileTheWindowThreadPaints) {
    Hand(PatternFrame(64, 36).Get());
    ASSERT_EQ(m_presenter->AddImageEffect(-1, m_effect.Get()), 0);
    ComPtr<ICanvas> canvas;
    ASSERT_EQ(m_chain->CreateCanvas(64, 36, 0, canvas.GetAddressOf()), 0);
    ComPtr<ID3D11Device> device = Direct3DDevice();
    ASSERT_TRUE(device);
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.GetAddressOf());

    constexpr int kCycles = 200;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int cycles = 0;
    {
        OrvaTest::VtablePatch patch(context.Get(), OrvaTest::Slots::Context::kMap, reinterpret_cast<void*>(&MapDuringPass));
        g_probe.map = patch.OriginalAs<PassProbe::MapFn>();

        std::atomic<int> arrived{0};
        std::atomic<int> paints{0};
        std::atomic<bool> stop{false};
        auto startTogether = [&arrived] {
            ++arrived;
            while (arrived.load() < 2) std::this_thread::yield();
        };
        // Waits (at most 10 ms) for a counter to move on.
        auto awaitChange = [](const std::atomic<int>& counter) {
            const int seen = counter.load();
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            while (counter.load() == seen && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        };
        auto send = [](auto&& event) {
            ++g_probe.eventsInFlight;
            event();
            --g_probe.eventsInFlight;
        };
        std::thread window([&] {
            startTogether();
            while (!stop.load()) {
                m_layer->Paint(canvas.Get());
                ++paints;
            }
        });
        std::thread host([&] {
            startTogether();
            // The loss once a pass is under way, the reset once a paint has
            // met the lost effect.
            for (; cycles < kCycles && std::chrono::steady_clock::now() < deadline; ++cycles) {
                awaitChange(g_probe.passes);
                send([this] { m_effect->OnDeviceLost(); });
                awaitChange(paints);
                send([this] { m_effect->OnDeviceReset(); });
            }
            stop = true;
        });
        window.join();
        host.join();
    }
    EXPECT_GE(cycles, 50);
    EXPECT_GE(g_probe.passes.load(), cycles / 2) << "the effect hardly ran";
    EXPECT_GE(g_probe.overlaps.load(), cycles / 4)
        << "events and passes hardly overlapped (" << g_probe.passes.load() << " passes, " << cycles << " cycles)";

    ExpectWindow(PaintOnce(), true, "after the race");
}

}  // namespace
