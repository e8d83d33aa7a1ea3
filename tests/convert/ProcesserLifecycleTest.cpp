// The processer over a stream's life: converters switched per frame both
// ways (and a failed switch that keeps the converter in place), the flags
// handed to converters, device loss and reset, creation failures, its
// interfaces and the release of everything it holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "common/AttributeStore.h"
#include "tests/convert/PainterFixture.h"
#include "tests/convert/PlanarReference.h"
#include "tests/convert/ProcesserFixture.h"
#include "tests/support/AllocationFault.h"
#include "tests/support/ComSlots.h"
#include "tests/support/ForeignVideoDevice.h"
#include "tests/support/PlanarSurfaceDouble.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using OrvaTest::ComPtr;
using OrvaTest::GuardedPlanes;
using OrvaTest::HostVideoFrame;
using OrvaTest::Layout;

namespace {

using ProcesserLifecycle = OrvaTest::ProcesserFixture;

// Largest difference from the painted reference that still counts as the same picture.
constexpr double kTolerance = 3.0;

// Logged compares whole texts, so both strings must stay equal to the module's messages character
// for character, spelling included.
const wchar_t kToYV12[] = L"m_converter type(DX11VA-->YV12) change sucessed!";
const wchar_t kToDXVA[] = L"m_converter type(YV12-->DX11VA) change sucessed!";

// A system-memory YUV 4:2:0 frame with a known pattern, together with the RGB picture it should
// turn into. The reference is computed from the same planes the frame was created over, so the two
// cannot drift apart.
class PlanarFrame {
public:
    PlanarFrame(int32_t width, int32_t height) : m_planes(Layout(AV_FRAME_FORMAT_YUV420P, width, height)) {
        OrvaTest::FillPattern(m_planes);
        m_frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(m_planes.Record()));
    }
    HostVideoFrame* Get() const { return m_frame.Get(); }
    std::vector<OrvaTest::Rgb> Reference() const {
        return OrvaTest::PaintedReference(m_planes, m_planes.Layout().width, m_planes.Layout().height);
    }

private:
    GuardedPlanes m_planes;
    // Declared after the planes, so this reference is released before they are destroyed.
    ComPtr<HostVideoFrame> m_frame;
};

// A decoder texture frame over an NV12 surface of the video double, filled
// with one colour.
ComPtr<HostVideoFrame> SurfaceFrame(ID3D11Device* device, UINT width, UINT height, ComPtr<ID3D11Texture2D>* texture) {
    // One array slice and one mip level, bound as a decoder output.
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_NV12, width, height, 1, 1, D3D11_BIND_DECODER);
    // Releases what the caller's pointer held before, so the same variable can serve for several
    // frames.
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture->ReleaseAndGetAddressOf()), S_OK);
    OrvaTest::PlanarSurfaceDouble* surface = OrvaTest::PlanarSurfaceDouble::From(texture->Get());
    EXPECT_NE(surface, nullptr);
    // EXPECT_NE only records the failure and goes on, so the null case needs its own guard.
    if (surface) {
        surface->Fill(0, 235, 128, 128);
        surface->Changed(0);
    }
    return ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateTexture(texture->Get(), 0, width, height));
}

// Follows the switches by two signs: the message logged when the converter changes, and the number
// of processor blits the video double has recorded.
TEST_F(ProcesserLifecycle, SwitchesConvertersWithTheKindOfFrameBothWays) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    // NV12 with DXVA compression starts the processer with the DXVA converter, so the first planar
    // frame already has to cause a switch.
    ASSERT_EQ(SetType(MEDIASUBTYPE_NV12, 32, 16, BI_COMPRESSION_DXVA), 0);
    m_logging.Logger().ClearMessages();

    PlanarFrame planar(32, 16);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(planar.Get(), &image), 0);
    EXPECT_TRUE(Logged(kToYV12, 1));
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, planar.Reference()), kTolerance);
    // The system-memory path must not go through the video processor at all.
    EXPECT_TRUE(video.VideoContext().blts.empty());

    // Another system-memory frame: no switch.
    m_logging.Logger().ClearMessages();
    ASSERT_EQ(Convert(planar.Get(), &image), 0);
    EXPECT_TRUE(m_logging.Logger().Messages().empty());

    ComPtr<ID3D11Texture2D> texture;
    ComPtr<HostVideoFrame> decoded = SurfaceFrame(D3D(), 32, 16, &texture);
    ASSERT_EQ(Convert(decoded.Get(), &image), 0);
    EXPECT_TRUE(Logged(kToDXVA, 1));
    // One blit for one decoder frame. The repeat below brings the count to two without a second
    // switch message, so the same converter did both.
    EXPECT_EQ(video.VideoContext().blts.size(), 1u);

    m_logging.Logger().ClearMessages();
    ASSERT_EQ(Convert(decoded.Get(), &image), 0);
    EXPECT_FALSE(Logged(kToDXVA, 1));
    EXPECT_EQ(video.VideoContext().blts.size(), 2u);

    // And back, with the picture right again.
    ASSERT_EQ(Convert(planar.Get(), &image), 0);
    EXPECT_TRUE(Logged(kToYV12, 1));
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, planar.Reference()), kTolerance);
}

TEST_F(ProcesserLifecycle, AFailedSwitchKeepsTheConverterThatWorks) {
    // Without a video device (refused here, whatever the platform has) a
    // DXVA converter cannot be built. The texture frame is refused; the YV12
    // converter stays current and the next system-memory frame is converted
    // by it (read as planes, never as a texture).
    RefuseVideoServices();
    // Set after the refusal is in place; the YV12 converter has to work without the video
    // interfaces.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    PlanarFrame planar(32, 16);
    ComPtr<ID3D11Texture2D> texture;
    // A plain BGRA texture is enough here, since the switch is expected to fail at the video
    // device query.
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, 32, 16, 1, 1, D3D11_BIND_SHADER_RESOURCE);
    ASSERT_EQ(D3D()->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
    ComPtr<HostVideoFrame> decoded = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateTexture(texture.Get(), 0, 32, 16));

    // The second round shows that a failed switch leaves nothing behind: the same frame fails in
    // the same way again, with the same messages, and the planar frame still converts.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        m_logging.Logger().ClearMessages();
        // A recognisable non-null value that is never dereferenced. If it is unchanged after the
        // call, the processer did not write to the output on failure, not even null.
        IImageFrame* const untouched = reinterpret_cast<IImageFrame*>(static_cast<uintptr_t>(0x5A5A5A50));
        IImageFrame* out = untouched;
        // Called directly because the fixture's Convert sets the image to null first, which would
        // hide a write to the output.
        EXPECT_EQ(m_processer->ConvertToImageFrame(decoded.Get(), &out), ERR_CREATE_RESOURCE);
        EXPECT_EQ(out, untouched);
        EXPECT_TRUE(Logged(L"Query ID3D11VideoDevice failed.", 1));
        EXPECT_TRUE(Logged(L"DX11VAFrameConverter::Create failed: qr = -19542", 1));
        EXPECT_FALSE(Logged(kToDXVA, 1));

        m_logging.Logger().ClearMessages();
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(planar.Get(), &image), 0);
        // No message about a change to YV12: that converter was never replaced, so there was
        // nothing to switch back.
        EXPECT_FALSE(Logged(kToYV12, 1));
        EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, planar.Reference()), kTolerance);
    }
}

// The host library has no memory for the new image's attribute store: the
// image could carry neither stamp nor rotation, so the frame is refused and
// nothing is handed out; the next frame converts once memory is back.
TEST_F(ProcesserLifecycle, AnImageWithoutAnAttributeStoreIsRefused) {
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    PlanarFrame planar(32, 16);
    m_logging.Logger().ClearMessages();
    {
        // Only blocks of the store's size are refused: the library's runtime
        // still gets what it needs to answer the failure.
        constexpr size_t kStore = sizeof(OrvaPlayer::Common::AttributeStore);
        // Lower and upper limit are both the size of the store, so blocks of other sizes still
        // succeed. The inner scope ends the fault before the second conversion, which has to work.
        OrvaTest::AllocationFault fault(GetModuleHandleW(L"OrvaCommon.dll"), kStore, kStore);
        ASSERT_TRUE(fault.Applied());
        IImageFrame* const untouched = reinterpret_cast<IImageFrame*>(static_cast<uintptr_t>(0x5A5A5A50));
        IImageFrame* out = untouched;
        EXPECT_EQ(m_processer->ConvertToImageFrame(planar.Get(), &out), ERR_OUT_OF_MEMORY);
        EXPECT_EQ(out, untouched);
        // Proves that the error came from a refused allocation and not from some other failure
        // with the same code.
        EXPECT_GT(fault.Refused(), 0u);
    }
    EXPECT_TRUE(Logged(L"The image frame has no attribute store.", 1));
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(planar.Get(), &image), 0);
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, planar.Reference()), kTolerance);
}

// The flags are set while the YV12 converter is current, then a texture frame forces a DXVA
// converter to be built. What that one does with its first frame shows which flags reached it.
TEST_F(ProcesserLifecycle, ASwitchHandsOnTheShaderFlagOnly) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    // The double must claim that it can deinterlace, or the interlaced blit expected below would
    // prove nothing about the flag.
    video.processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    m_processer->SetDeinterlace(0);
    m_processer->SetShaderConversion(0);
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<HostVideoFrame> decoded = SurfaceFrame(D3D(), 32, 16, &texture);
    // Interlaced, with the top field not first; this is why the blit is expected as bottom field
    // first.
    decoded->SetInterlaced(true, false);
    ComPtr<IImageFrame> image;
    // The new DXVA converter converts through the processor (shader flag
    // off) and deinterlaces (its own start value), whatever SetDeinterlace said.
    ASSERT_EQ(Convert(decoded.Get(), &image), 0);
    ASSERT_EQ(video.VideoContext().blts.size(), 1u);
    EXPECT_EQ(video.VideoContext().blts[0].frameFormat, D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST);

    // Shader conversion on: no processor blit.
    m_processer->SetShaderConversion(1);
    ASSERT_EQ(Convert(decoded.Get(), &image), 0);
    // The count stays at one although a second frame was converted, so the flag takes effect on
    // the current converter without a new media type or a switch.
    EXPECT_EQ(video.VideoContext().blts.size(), 1u);
}

// Order matters: the processer hears of the loss, the video device is reset, and only then is the
// processer told of the reset, when there is a new device to build on.
TEST_F(ProcesserLifecycle, DeviceLossRefusesFramesUntilTheResetBringsAFreshConverter) {
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    PlanarFrame planar(32, 16);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(planar.Get(), &image), 0);

    m_processer->OnDeviceLost();
    m_logging.Logger().ClearMessages();
    IImageFrame* out = nullptr;
    EXPECT_EQ(m_processer->ConvertToImageFrame(planar.Get(), &out), ERR_DEVICE_LOST);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(Logged(L"Invalid status: qr = -19530", 1));

    // Drops the test's own references to the old device and its objects; TakeDevice fetches the
    // new ones after the reset.
    image = nullptr;
    m_context = nullptr;
    m_d3d = nullptr;
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_processer->OnDeviceReset();
    // ReadImage copies with the fixture's device and context, so these must be the new ones before
    // an image of the new device is read.
    ASSERT_NO_FATAL_FAILURE(TakeDevice());

    m_logging.Logger().ClearMessages();
    // No media type is set again: the processer has to rebuild its converter from the one it was
    // given before the loss.
    ASSERT_EQ(Convert(planar.Get(), &image), 0);
    // Errors and converter switches are both logged at level 1, so this also shows that the reset
    // itself built the right converter.
    for (const auto& message : m_logging.Logger().Messages()) EXPECT_NE(message.level, 1u) << message.text;
    // The image and everything drawn into it belong to the new device.
    ComPtr<ID3D11Texture2D> texture;
    image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
    ComPtr<ID3D11Device> owner;
    texture->GetDevice(owner.GetAddressOf());
    EXPECT_EQ(owner.Get(), m_d3d.Get());
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, planar.Reference()), kTolerance);
}

TEST_F(ProcesserLifecycle, AMediaTypeSetDuringALossWaitsForTheReset) {
    // The host's decoding thread starts a new stream while the device is
    // lost: the type is taken, nothing is built on the lost device, frames
    // are refused as lost, and the reset builds the new stream's converter.
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    const struct {
        const char* name;
        GUID subtype;
        uint32_t compression;
    } cases[] = {{"system memory", MEDIASUBTYPE_YV12, 0}, {"decoder textures", MEDIASUBTYPE_NV12, BI_COMPRESSION_DXVA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rounds start from a small YV12 stream, so the type set during the loss differs in
        // size each time, and in the second round in the kind of converter too.
        ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
        ASSERT_NO_FATAL_FAILURE(TakeDevice());
        m_processer->OnDeviceLost();
        ID3D11Device* lost = m_d3d.Get();
        // AddRef returns the count after adding, so one less is the count before: with 5
        // references it returns 6, and held is 5. Release then restores the count. The raw pointer
        // stays valid because m_d3d still holds the device.
        const ULONG held = lost->AddRef() - 1;
        lost->Release();
        // Taken after the loss, so a video processor created by the SetType below would raise the
        // number.
        const size_t processors = video.processorIndexes.size();

        ASSERT_EQ(SetType(c.subtype, 48, 24, c.compression), 0);
        EXPECT_EQ(lost->AddRef() - 1, held) << "no reference to the lost device";
        lost->Release();
        EXPECT_EQ(video.processorIndexes.size(), processors) << "no video processor";
        SIZE native = {};
        // The new size is already reported although no converter exists yet, so it must come from
        // the media type.
        ASSERT_EQ(m_processer->GetNativeVideoSize(&native, nullptr), 0);
        EXPECT_EQ(native.cx, 48);
        EXPECT_EQ(native.cy, 24);
        m_logging.Logger().ClearMessages();
        PlanarFrame planar(48, 24);
        IImageFrame* out = nullptr;
        EXPECT_EQ(m_processer->ConvertToImageFrame(planar.Get(), &out), ERR_DEVICE_LOST);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(Logged(L"Invalid status: qr = -19530", 1));

        m_context = nullptr;
        m_d3d = nullptr;
        ASSERT_EQ(m_device->ResetDevice(), 0);
        m_processer->OnDeviceReset();
        ASSERT_NO_FATAL_FAILURE(TakeDevice());
        ComPtr<IImageFrame> image;
        if (c.compression == BI_COMPRESSION_DXVA) {
            ComPtr<ID3D11Texture2D> texture;
            ComPtr<HostVideoFrame> decoded = SurfaceFrame(D3D(), 48, 24, &texture);
            // Cleared after the reset, so a switch message seen below can only come from this
            // conversion.
            m_logging.Logger().ClearMessages();
            ASSERT_EQ(Convert(decoded.Get(), &image), 0);
            // Had the reset built the converter of the earlier YV12 stream, this frame would have
            // forced a switch and logged it.
            EXPECT_FALSE(Logged(kToDXVA, 1)) << "the reset built the decoder-texture converter";
            const OrvaTest::Readback out = ReadImage(image.Get());
            ASSERT_EQ(out.width, 48u);
            // Columns 0 and 47 and rows 0 and 23 are the outermost pixels of 48 by 24. A target
            // still sized for the old 32 by 16 stream would miss three of these corners. The limit
            // of 252 allows three steps below full white.
            ASSERT_EQ(out.height, 24u);
            // Luma 235, grey chroma: white, in the corners too.
            for (auto [x, y] : {std::pair{0u, 0u}, std::pair{47u, 0u}, std::pair{0u, 23u}, std::pair{47u, 23u}})
                for (int channel = 0; channel < 3; ++channel) EXPECT_GE(out.At(x, y)[channel], 252) << x << ", " << y;
        } else {
            ASSERT_EQ(Convert(planar.Get(), &image), 0);
            const OrvaTest::Readback out = ReadImage(image.Get());
            ASSERT_EQ(out.width, 48u);
            ASSERT_EQ(out.height, 24u);
            EXPECT_LE(OrvaTest::MaxDifference(out.bytes, planar.Reference()), kTolerance);
        }
        image = nullptr;
    }
}

// With no media type there is nothing to build, so the reset must pass without a level 1 message
// and leave the processer ready for a later SetType.
TEST_F(ProcesserLifecycle, AResetWithoutAMediaTypeWaitsForOne) {
    m_processer->OnDeviceLost();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_processer->OnDeviceReset();
    for (const auto& message : m_logging.Logger().Messages()) EXPECT_NE(message.level, 1u) << message.text;
    ASSERT_NO_FATAL_FAILURE(TakeDevice());
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    PlanarFrame planar(32, 16);
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(planar.Get(), &image), 0);
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, planar.Reference()), kTolerance);
}

TEST_F(ProcesserLifecycle, AResetThatCannotReadTheMediaTypeLeavesTheProcesserFailed) {
    // Kept in a variable, unlike in SetType, because the test changes the record after the
    // processer has taken the type.
    ComPtr<OrvaTest::HostMediaType> type = MediaType(OrvaMediaAPI::MEDIASUBTYPE_YV12, 32, 16);
    ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
    m_processer->OnDeviceLost();
    // The processer reads the host's record again at the reset instead of relying on a copy, so
    // this change reaches it.
    type->Record().cbFormat = 40;  // the host's record no longer holds a header
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_logging.Logger().ClearMessages();
    m_processer->OnDeviceReset();
    EXPECT_TRUE(Logged(L"No bitmap info", 1));
    EXPECT_TRUE(Logged(L"Reset device failed: qr = -19003", 1));
    PlanarFrame planar(32, 16);
    IImageFrame* out = nullptr;
    // The failure of the reset is kept as the processer's status: a valid frame is refused with
    // that code, not as a lost device.
    EXPECT_EQ(m_processer->ConvertToImageFrame(planar.Get(), &out), ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(Logged(L"Invalid status: qr = -19003", 1));
    m_context = nullptr;
    m_d3d = nullptr;
}

TEST_F(ProcesserLifecycle, DeviceEventsFromAnotherThreadMeetConversionsInOrder) {
    // A decoding thread converts while the rendering thread goes through
    // three losses and resets: every conversion succeeds or is refused as lost.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 64, 32), 0);
    m_context = nullptr;
    m_d3d = nullptr;
    PlanarFrame planar(64, 32);
    std::atomic<bool> done{false};
    // The decoder thread just counts, and the test thread does the checking. Any result besides
    // success and device loss lands in `other`, which must end at zero.
    std::atomic<int> converted{0}, refused{0}, other{0};
    std::thread decoder([&] {
        while (!done.load()) {
            IImageFrame* image = nullptr;
            const int32_t result = m_processer->ConvertToImageFrame(planar.Get(), &image);
            if (result == 0) ++converted;
            else if (result == ERR_DEVICE_LOST) ++refused;
            else ++other;
            // Each image is released at once, so the loop does not pile up references to a device
            // that is about to be reset.
            if (image) image->Release();
        }
    });
    // Waits (at most ten seconds) until the decoder has converted more than `count` frames.
    auto convertedMoreThan = [&](int count) {
        for (int i = 0; i < 1000 && converted.load() <= count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return converted.load() > count;
    };
    // Makes sure the decoder is running before the first loss. EXPECT is used until the join
    // because a failed ASSERT would return and destroy a joinable thread, which ends the whole
    // process.
    EXPECT_TRUE(convertedMoreThan(0));
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_processer->OnDeviceLost();
        // Leaves the decoder time to meet the lost state. The number of refusals is not checked,
        // since it depends on scheduling.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(m_device->ResetDevice(), 0);
        m_processer->OnDeviceReset();
    }
    // Conversions resume after the last reset.
    EXPECT_TRUE(convertedMoreThan(converted.load()));
    // The flag must be set before the join, or the decoder would never leave its loop. After the
    // join the counters are final.
    done = true;
    decoder.join();
    EXPECT_EQ(other.load(), 0);

    ASSERT_NO_FATAL_FAILURE(TakeDevice());
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(planar.Get(), &image), 0);
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, planar.Reference()), kTolerance);
}

// --- creation, interfaces, release ----------------------------------------------------------

int32_t g_serviceResult = 0;
// The replacement below is a plain function without a context argument, so the test passes its
// settings through these globals and sets them anew for each case.
int g_serviceCalls = 0;
int g_failServiceFrom = 1;  // 1-based call from which GetService fails
// Gives the replacement its way to the original function; set only while the patch in the test's
// inner scope exists.
OrvaTest::VtablePatch* g_servicePatch = nullptr;

// Stands in for GetService. With g_failServiceFrom at 2, the first call counts to 1 and goes to
// the original, and the second counts to 2 and fails; with 1, the first call already fails.
int32_t STDMETHODCALLTYPE FailingGetService(IVideoDevice* self, REFGUID service, REFIID riid, void** object) {
    if (++g_serviceCalls < g_failServiceFrom) {
        using Fn = int32_t(STDMETHODCALLTYPE*)(IVideoDevice*, REFGUID, REFIID, void**);
        return g_servicePatch->OriginalAs<Fn>()(self, service, riid, object);
    }
    *object = nullptr;
    return g_serviceResult;
}

TEST_F(ProcesserLifecycle, ADeviceWithoutADirect3DDeviceMakesNoProcesser) {
    // The processer's own request fails, or the one of its image factory.
    const int failFrom[] = {1, 2};
    const wchar_t* messages[] = {L"m_spVideoDevice->GetService failed: qr = -19013",
                                 L"D3D9ImageFactory::CreateInstance failed: qr = -19013"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        g_serviceResult = ERR_NO_DEVICE;
        g_serviceCalls = 0;
        g_failServiceFrom = failFrom[i];
        m_logging.Logger().ClearMessages();
        IVideoFrameProcesser* processer = nullptr;
        int32_t result = 0;
        {
            // The patch covers the creation call alone, so the fixture's other requests to the
            // same device reach the original function.
            OrvaTest::VtablePatch patch(m_device.Get(), OrvaTest::Slots::Host::kVideoDeviceGetService,
                                        reinterpret_cast<void*>(&FailingGetService));
            g_servicePatch = &patch;
            result = OrvaTest::ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(), &processer);
            g_servicePatch = nullptr;
        }
        EXPECT_EQ(result, ERR_NO_DEVICE);
        EXPECT_EQ(processer, nullptr);
        EXPECT_TRUE(Logged(messages[i], 1));
        // The other case's message must be absent: 1 - i picks index 1 for case 0 and index 0 for
        // case 1.
        EXPECT_EQ(Logged(messages[1 - i], 1), false);
    }
}

TEST_F(ProcesserLifecycle, AnswersItsThreeInterfaces) {
    const GUID answered[] = {IID_IUnknown, IID_IVideoFrameProcesser, IID_IVideoDeviceEventCallback};
    for (const GUID& iid : answered) {
        void* object = nullptr;
        EXPECT_EQ(m_processer->QueryInterface(iid, &object), S_OK);
        // All three interfaces come back as the same pointer, which is what allows the cast from
        // void* to IUnknown below.
        EXPECT_EQ(object, static_cast<void*>(m_processer.Get()));
        if (object) static_cast<IUnknown*>(object)->Release();
    }
    // Starts non-null to show that a refused interface sets the output to null, as COM requires.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_processer->QueryInterface(IID_IImageFrame, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_processer->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

// Takes counts without a processer, runs a new one through its converters, and compares the counts
// once it and the test's objects are gone.
TEST_F(ProcesserLifecycle, ReleasingTheProcesserReleasesWhatItHolds) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    video.processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    // The fixture's own processer must go first, or its references would be part of the baseline.
    m_processer = nullptr;
    const ULONG deviceCount = m_device->AddRef() - 1;
    m_device->Release();
    const long surfaces = OrvaTest::PlanarSurfaceDouble::Live();
    {
        ASSERT_EQ(OrvaTest::ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(),
                                                                       m_processer.GetAddressOf()),
                  0);
        ComPtr<OrvaTest::HostMediaType> type = MediaType(MEDIASUBTYPE_YV12, 32, 16);
        ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
        PlanarFrame planar(32, 16);
        // Marked interlaced so that the YV12 converter also creates its deinterlacing objects,
        // whose release is then checked as well.
        planar.Get()->SetInterlaced(true, true);
        ComPtr<IImageFrame> image;
        ASSERT_EQ(Convert(planar.Get(), &image), 0);  // painter, NV12 surfaces, inverse telecine
        ComPtr<ID3D11Texture2D> texture;
        ComPtr<HostVideoFrame> decoded = SurfaceFrame(D3D(), 32, 16, &texture);
        ASSERT_EQ(Convert(decoded.Get(), &image), 0);  // a DXVA converter now
        ASSERT_EQ(Convert(planar.Get(), &image), 0);  // and YV12 again
        // Released while the type and the last image are still held, so what drops here is the
        // processer's share.
        m_processer = nullptr;
        // The media type and the image are the host's; the processer held
        // one reference to the type.
        EXPECT_EQ(type->AddRef(), 2u);
        type->Release();
    }
    // Compared after the inner scope has ended, because the image, texture and frames there could
    // still hold on to the device.
    EXPECT_EQ(m_device->AddRef() - 1, deviceCount);
    m_device->Release();
    EXPECT_EQ(video.references.load(), 0);
    EXPECT_EQ(OrvaTest::PlanarSurfaceDouble::Live(), surfaces);
}

using ProcesserLifecycleDeathTest = ProcesserLifecycle;

// EXPECT_DEATH runs its statement in a child process, so each fatal error ends only that child and
// the next check starts from the state built up here.
TEST_F(ProcesserLifecycleDeathTest, BrokenPromisesOfTheHostAreFatal) {
    OrvaTest::ForeignVideoDevice foreign;
    EXPECT_DEATH(
        {
            IVideoFrameProcesser* processer = nullptr;
            OrvaTest::ModuleFactory()->CreateVideoFrameProcesser(&foreign, m_logging.Attributes(), &processer);
        },
        "OnFatalError: DX11VideoFrameProcesser");
    // The output pointer must be null on entry: here it already holds a processer, and creation
    // ends fatally instead of overwriting it.
    EXPECT_DEATH(
        {
            IVideoFrameProcesser* processer = m_processer.Get();
            OrvaTest::ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(), &processer);
        },
        "OnFatalError: DX11VideoFrameProcesser");

    // Gives the processer a working media type, so that the broken argument or frame is the one
    // thing wrong in the calls below.
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    PlanarFrame planar(32, 16);
    IImageFrame* out = nullptr;
    EXPECT_DEATH(m_processer->ConvertToImageFrame(nullptr, &out), "OnFatalError: DX11VideoFrameProcesser");
    EXPECT_DEATH(m_processer->ConvertToImageFrame(planar.Get(), nullptr), "OnFatalError: DX11VideoFrameProcesser");
    planar.Get()->SetOffersDecodedFrame(false);
    EXPECT_DEATH(m_processer->ConvertToImageFrame(planar.Get(), &out), "OnFatalError: DX11VideoFrameProcesser");
    // Undone before the next setting, so that the last check fails because of the record alone.
    planar.Get()->SetOffersDecodedFrame(true);
    planar.Get()->SetRecordFailure(ERR_FAILED);
    EXPECT_DEATH(m_processer->ConvertToImageFrame(planar.Get(), &out), "OnFatalError: DX11VideoFrameProcesser");
}

}  // namespace
