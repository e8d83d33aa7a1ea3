// The whole object graph a player builds, released again (in a player's
// order, and with the video device first), and the DLL unloaded and loaded
// anew: nothing may stay behind (device references, logger references, the
// module itself). This program ends through a normal exit (TeardownMain.cpp),
// so whatever the unloading left behind still meets the destructors.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <string>
#include <utility>
#include <vector>

#include "IImageAdjustColor.h"
#include "IImageCompositor.h"
#include "IVideoFrameProcesser.h"
#include "MediaTypeRecords.h"
#include "IPresentLayer.h"
#include "OrvaMediaAPI.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostServices.h"
#include "host/objects/HostVideoFrame.h"
#include "host/objects/HostWindow.h"
#include "host/objects/ImageFrameSource.h"
#include "host/objects/PresentationContext.h"
#include "tests/support/HostLogging.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

constexpr wchar_t kModuleName[] = L"OrvaDX11Renderer.dll";

VideoDeviceFactory* FactoryOf(HMODULE module) {
    using GetFactory = VideoDeviceFactory* (*)();
    auto entry =
        reinterpret_cast<GetFactory>(reinterpret_cast<void*>(GetProcAddress(module, "Orva_GetVideoDeviceFactory")));
    return entry ? entry() : nullptr;
}

// Every object a player holds after one picture, by name, as the player
// holds them.
using Graph = std::vector<std::pair<std::string, ComPtr<IUnknown>>>;

template <class T>
void Hold(Graph* graph, const char* name, const ComPtr<T>& object) {
    graph->emplace_back(name, ComPtr<IUnknown>(object.Get()));
}

// Builds device, canvas chain, image factory, video frame processer,
// compositor and presenter with a colour effect, converts a decoded frame,
// blends an overlay into it, shows and captures it, and keeps an off-screen
// canvas. Hands back every object and the Direct3D device.
ComPtr<ID3D11Device> PlayOnePicture(VideoDeviceFactory* factory, OrvaTest::HostLogging& logging,
                                    OrvaPlayer::Host::HostWindow& window, Graph* graph) {
    ComPtr<ID3D11Device> d3d;
    ComPtr<IVideoDevice> device;
    EXPECT_EQ(factory->CreateVideoDevice(window.Handle64(), logging.Attributes(), device.GetAddressOf()), 0);
    if (!device) return d3d;
    Hold(graph, "device", device);
    EXPECT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf())), 0);

    ComPtr<ICanvasChain> chain;
    ComPtr<IImageFactory> images;
    ComPtr<IImageAdjustColor> adjust;
    ComPtr<IImagePresenter> presenter;
    EXPECT_EQ(factory->CreateCanvasChain(device.Get(), logging.Attributes(), chain.GetAddressOf()), 0);
    EXPECT_EQ(factory->CreateImageFactory(device.Get(), logging.Attributes(), images.GetAddressOf()), 0);
    EXPECT_EQ(factory->CreateEffectAdjustColor(logging.Attributes(), adjust.GetAddressOf()), 0);
    auto sink = ComPtr<OrvaPlayer::Host::CountingInvalidateSink>::Attach(OrvaPlayer::Host::CountingInvalidateSink::Create());
    auto services = ComPtr<OrvaPlayer::Host::HostServices>::Attach(OrvaPlayer::Host::HostServices::Create());
    auto context = ComPtr<OrvaPlayer::Host::PresentationContext>::Attach(
        OrvaPlayer::Host::PresentationContext::Create(sink.Get(), services.Get(), device.Get()));
    EXPECT_EQ(factory->CreatePresenter(context.Get(), logging.Attributes(), presenter.GetAddressOf()), 0);
    Hold(graph, "chain", chain);
    Hold(graph, "image factory", images);
    Hold(graph, "colour effect", adjust);
    Hold(graph, "presentation context", context);
    Hold(graph, "presenter", presenter);
    if (!chain || !images || !adjust || !presenter) return d3d;

    ComPtr<IVideoFrameProcesser> processer;
    ComPtr<IImageCompositor> compositor;
    EXPECT_EQ(factory->CreateVideoFrameProcesser(device.Get(), logging.Attributes(), processer.GetAddressOf()), 0);
    EXPECT_EQ(factory->CreateImageCompositor(device.Get(), logging.Attributes(), compositor.GetAddressOf()), 0);
    Hold(graph, "processer", processer);
    Hold(graph, "compositor", compositor);
    if (!processer || !compositor) return d3d;

    auto type = ComPtr<OrvaPlayer::Host::HostMediaType>::Attach(OrvaPlayer::Host::HostMediaType::Create(
        MEDIASUBTYPE_YV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2, 64, 32));
    EXPECT_EQ(processer->SetSourceMediaType(type.Get()), 0);
    auto decoded = ComPtr<OrvaPlayer::Host::HostVideoFrame>::Attach(
        OrvaPlayer::Host::HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 64, 32));
    std::vector<uint32_t> picture(64 * 32, 0xFF808080);
    decoded->FillFromBgra(picture.data(), 64 * 4);
    ComPtr<IImageFrame> converted;
    EXPECT_EQ(processer->ConvertToImageFrame(decoded.Get(), converted.GetAddressOf()), 0);

    ComPtr<IImageEffect> effect;
    EXPECT_EQ(adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())), S_OK);
    EXPECT_EQ(presenter->AddImageEffect(-1, effect.Get()), 0);
    adjust->SetBrightness(20);

    const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0x80FF0000, 0x00FFFFFF};
    ComPtr<IImageFrame> overlay;
    EXPECT_EQ(images->CreateImageWithBits(pixels, 2, 2, 8, true, overlay.GetAddressOf()), 0);
    ComPtr<IImageFrame> frame = converted;
    Hold(graph, "converted frame", converted);
    Hold(graph, "overlay", overlay);
    if (!frame || !overlay) return d3d;
    const RECT corner = {0, 0, 16, 16};
    EXPECT_EQ(compositor->AlphaBlend(overlay.Get(), nullptr, frame.Get(), &corner), 0);
    auto source = ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(frame.Get()));
    EXPECT_EQ(presenter->SetInputFrame(source.Get(), 0), 0);
    Hold(graph, "frame source", source);

    ComPtr<IPresentLayer> layer;
    EXPECT_EQ(presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(layer.GetAddressOf())), S_OK);
    Hold(graph, "present layer", layer);
    ComPtr<ICanvas> canvas;
    EXPECT_EQ(chain->BeginPresent(canvas.GetAddressOf()), 0);
    if (canvas && layer) {
        EXPECT_EQ(layer->Paint(canvas.Get()), 0);
        ComPtr<OrvaPlayer::Common::IMemoryBuffer> bitmap;
        EXPECT_EQ(chain->GetCurrentImage(canvas.Get(), bitmap.GetAddressOf()), 0);
        EXPECT_EQ(chain->EndPresent(canvas.Get()), 0);
    }
    Hold(graph, "back-buffer canvas", canvas);
    ComPtr<ICanvas> offScreen;
    EXPECT_EQ(chain->CreateCanvas(48, 24, 0, offScreen.GetAddressOf()), 0);
    if (offScreen && layer) {
        EXPECT_EQ(layer->Paint(offScreen.Get()), 0);
    }
    Hold(graph, "off-screen canvas", offScreen);
    return d3d;
}

// Releases the graph's objects in the order named, then the rest in the
// order they were made.
void Release(Graph* graph, const std::vector<std::string>& order) {
    for (const std::string& name : order) {
        for (auto& held : *graph) {
            if (held.first == name) held.second = nullptr;
        }
    }
    for (auto& held : *graph) held.second = nullptr;
}

struct ReleaseOrder {
    const char* name;
    std::vector<std::string> order;
};

const ReleaseOrder kOrders[] = {
    // Pictures and canvases first, then the objects that use the device,
    // the device last.
    {"a player's order",
     {"off-screen canvas", "back-buffer canvas", "frame source", "overlay", "converted frame", "present layer",
      "presenter", "presentation context", "colour effect", "processer", "compositor", "image factory", "chain",
      "device"}},
    // The device first, the pictures last: the objects hold the device,
    // so it may go only with the last of them.
    {"the device first",
     {"device", "chain", "presenter", "image factory", "processer", "compositor", "colour effect", "present layer",
      "presentation context", "frame source", "back-buffer canvas", "off-screen canvas", "converted frame",
      "overlay"}},
};

TEST(ModuleTeardown, ReleasingTheGraphAndUnloadingLeavesNothingBehind) {
    OrvaTest::HostLogging logging;
    OrvaPlayer::Host::HostWindow window(320, 240);
    const uint32_t loggerReferences = logging.Logger().GetSharedCount();
    ASSERT_EQ(GetModuleHandleW(kModuleName), nullptr) << "nothing else in this program may load the module";

    // Each order twice: the module loaded anew must work as the first time.
    for (int round = 0; round < 4; ++round) {
        const ReleaseOrder& order = kOrders[round % 2];
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << order.name);
        HMODULE module = LoadLibraryW(kModuleName);
        ASSERT_NE(module, nullptr);
        VideoDeviceFactory* factory = FactoryOf(module);
        ASSERT_NE(factory, nullptr);

        Graph graph;
        ComPtr<ID3D11Device> d3d = PlayOnePicture(factory, logging, window, &graph);
        ASSERT_TRUE(d3d);
        for (const auto& held : graph) EXPECT_TRUE(held.second) << held.first;
        Release(&graph, order.order);
        // Every texture, view, program and buffer holds the device: ours must
        // be the last reference once the module's objects are gone.
        EXPECT_EQ(d3d.Detach()->Release(), 0u);
        EXPECT_EQ(logging.Logger().GetSharedCount(), loggerReferences);

        EXPECT_TRUE(FreeLibrary(module));
        EXPECT_EQ(GetModuleHandleW(kModuleName), nullptr);
    }
}

}  // namespace
