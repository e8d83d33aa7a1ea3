// Each object the module hands out, reached through the DLL's export: a slot
// whose log line cannot be built answers out of memory with its own line
// (nothing thrown into the host), and the object works once memory is back.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <memory>
#include <string>

#include "ICanvasChain.h"
#include "IImageAdjustColor.h"
#include "IImageCompositor.h"
#include "IImageFactory.h"
#include "IImageFilterEffect.h"
#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/HostWindow.h"
#include "tests/output/PresentFault.h"
#include "tests/support/AllocationFault.h"
#include "tests/support/HostLogging.h"
#include "tests/support/SampleSwapChain.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostWindow;

namespace {

// Every message starts with a copy of this prefix (32 KB). The fault refuses
// the first request of 8 KB or more, which is that copy for the slot's own
// line; the boundary's line then gets its copy.
const std::wstring& LongPrefix() {
    static const std::wstring prefix(16 * 1024, L'p');
    return prefix;
}
constexpr size_t kSmallestRefused = 8 * 1024;

// One of each object, made with memory to spare.
struct Rig {
    HostWindow window{320, 200};
    OrvaTest::HostLogging logging{3, LongPrefix().c_str()};
    ComPtr<IVideoDevice> device;
    ComPtr<ID3D11Device> d3d;
    ComPtr<IImageFactory> images;
    ComPtr<IImageFrame> source, target;
    ComPtr<IImageCompositor> compositor;
    ComPtr<IImageAdjustColor> adjust;
    ComPtr<IImageFilterEffect> filter;
    ComPtr<ICanvasChain> chain;
    ComPtr<ICanvas> canvas;
    std::unique_ptr<HostWindow> sampleWindow;
    ComPtr<IDXGISwapChain1> sample;

    void Make() {
        VideoDeviceFactory* factory = OrvaTest::ModuleFactory();
        ASSERT_NE(factory, nullptr);
        OrvaPlayer::Common::IAttributes* attributes = logging.Attributes();
        ASSERT_EQ(factory->CreateVideoDevice(window.Handle64(), attributes, device.GetAddressOf()), 0);
        ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                     reinterpret_cast<void**>(d3d.GetAddressOf())),
                  0);
        ASSERT_EQ(factory->CreateImageFactory(device.Get(), attributes, images.GetAddressOf()), 0);
        ASSERT_EQ(images->CreateImage(64, 64, source.GetAddressOf(), false), 0);
        ASSERT_EQ(images->CreateImage(64, 64, target.GetAddressOf(), false), 0);
        ASSERT_EQ(factory->CreateImageCompositor(device.Get(), attributes, compositor.GetAddressOf()), 0);
        ASSERT_EQ(factory->CreateEffectAdjustColor(attributes, adjust.GetAddressOf()), 0);
        ASSERT_EQ(adjust->QueryInterface(IID_IImageFilterEffect, reinterpret_cast<void**>(filter.GetAddressOf())),
                  S_OK);
        ASSERT_EQ(factory->CreateCanvasChain(device.Get(), attributes, chain.GetAddressOf()), 0);
        ASSERT_EQ(chain->BeginPresent(canvas.GetAddressOf()), 0);
        sampleWindow = std::make_unique<HostWindow>(64, 64, L"sample");
        sample = OrvaTest::CreateSampleSwapChain(d3d.Get(), sampleWindow->Handle());
        ASSERT_TRUE(sample);
    }
};

int32_t NewImage(Rig& rig) {
    ComPtr<IImageFrame> image;
    const int32_t qr = rig.images->CreateImage(16, 16, image.GetAddressOf(), false);
    return qr == 0 && !image ? ERR_FAILED : qr;
}

// Run in this order on one set of objects: each case leaves its object
// working, as its last step shows.
struct Case {
    const char* slot;
    // A call on a path that logs.
    int32_t (*call)(Rig&);
    // Its answer with memory to spare.
    int32_t answer;
    // The object's ordinary use afterwards, which answers 0.
    int32_t (*use)(Rig&);
};

const Case kCases[] = {
    {"IVideoDevice::GetService",
     [](Rig& r) { return r.device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), nullptr); },
     ERR_INVALID_ARGUMENT,
     [](Rig& r) {
         ComPtr<ID3D11Device> d3d;
         const int32_t qr =
             r.device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf()));
         return qr == 0 && !d3d ? ERR_FAILED : qr;
     }},
    {"IImageFactory::CreateImage",
     [](Rig& r) {
         r.images->OnDeviceLost();
         return NewImage(r);
     },
     ERR_INVALID_STATE,
     [](Rig& r) {
         r.images->OnDeviceReset();
         return NewImage(r);
     }},
    {"IImageCompositor::AlphaBlend",
     [](Rig& r) { return r.compositor->AlphaBlend(nullptr, nullptr, r.target.Get(), nullptr); }, ERR_INVALID_ARGUMENT,
     [](Rig& r) { return r.compositor->AlphaBlend(r.source.Get(), nullptr, r.target.Get(), nullptr); }},
    {"IImageFilterEffect::Process", [](Rig& r) { return r.filter->Process(r.source.Get(), r.target.Get()); },
     ERR_INVALID_STATE,
     [](Rig& r) {
         const int32_t qr = r.filter->Initialize(r.device.Get());
         return qr < 0 ? qr : r.filter->Process(r.source.Get(), r.target.Get());
     }},
    {"IImageEffect::Initialize", [](Rig& r) { return r.filter->Initialize(nullptr); }, ERR_NO_DEVICE,
     [](Rig& r) { return r.filter->Initialize(r.device.Get()); }},
    {"ICanvasChain::EndPresent",
     [](Rig& r) {
         OrvaTest::PresentFault failing(r.sample.Get(), E_FAIL);
         return r.chain->EndPresent(r.canvas.Get());
     },
     ERR_PRESENT_FAILED, [](Rig& r) { return r.chain->EndPresent(r.canvas.Get()); }},
    {"ICanvasChain::SetHdr10Metadata", [](Rig& r) { return r.chain->SetHdr10Metadata(nullptr); },
     ERR_INVALID_ARGUMENT,
     [](Rig& r) {
         Hdr10MetaData record = {};
         record.valid = 1;
         record.maxCLL = 1000;
         return r.chain->SetHdr10Metadata(&record);
     }},
    // Last: the other objects stay on the device it replaces.
    {"IVideoDevice::ResetDevice", [](Rig& r) { return r.device->ResetDevice(); }, 0,
     [](Rig& r) { return r.device->ResetDevice(); }},
};

TEST(SlotsOutOfMemory, EachSlotAnswersOutOfMemoryAndTheObjectWorksAfterwards) {
    Rig rig;
    rig.Make();
    if (HasFatalFailure()) return;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.slot);
        rig.logging.Logger().ClearMessages();
        {
            OrvaTest::AllocationFault fault(OrvaTest::RendererModule(), kSmallestRefused, SIZE_MAX, 1);
            ASSERT_TRUE(fault.Applied());
            EXPECT_EQ(c.call(rig), ERR_OUT_OF_MEMORY);
            EXPECT_EQ(fault.Refused(), 1u);
        }
        EXPECT_TRUE(rig.logging.Logger().Contains(L"Out of memory: qr = -19010"));
        EXPECT_EQ(c.call(rig), c.answer);
        EXPECT_EQ(c.use(rig), 0);
    }
}

}  // namespace
