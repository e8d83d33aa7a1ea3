/*
 * Checks the video device factory through the function the renderer module exports, the way a host
 * reaches it. The tests look the export up by name, call it for the factory and then use the
 * factory's operations. The out-of-memory test first builds a window, a device and a presentation
 * context with no fault in place, then runs each operation of its table twice: once while the
 * module is refused memory, once after.
 */
#include <gtest/gtest.h>

#include <string>

#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/HostWindow.h"
#include "host/objects/PresentationContext.h"
#include "tests/support/AllocationFault.h"
#include "tests/support/HostLogging.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

using GetFactory = VideoDeviceFactory* (*)();

// GetProcAddress matches names by exact case and gives null when there is no such export, which
// the first test asserts against. The cast goes through void* because the generic function type it
// returns differs from GetFactory.
GetFactory ExportedEntry() {
    return reinterpret_cast<GetFactory>(
        reinterpret_cast<void*>(GetProcAddress(OrvaTest::RendererModule(), "Orva_GetVideoDeviceFactory")));
}

TEST(Factory, ExportReturnsTheSameFactoryEveryTime) {
    GetFactory entry = ExportedEntry();
    ASSERT_NE(entry, nullptr);
    VideoDeviceFactory* first = entry();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(entry(), first);
    EXPECT_EQ(entry(), first);
}

TEST(Factory, ReservedCreatesNothingAndLogsNothing) {
    OrvaTest::HostLogging logging;
    VideoDeviceFactory* factory = ExportedEntry()();
    EXPECT_EQ(factory->Reserved(logging.Attributes()), ERR_NOT_IMPLEMENTED);
    // The literal pins the number behind ERR_NOT_IMPLEMENTED, and null attributes must give the
    // same answer as real ones.
    EXPECT_EQ(factory->Reserved(nullptr), -19001);
    EXPECT_EQ(logging.Logger().WriteCount(), 0u);
    // The holder it built was dropped again: only our own reference is left.
    EXPECT_EQ(logging.Logger().GetSharedCount(), 2u);  // ours and the provider's
}

// Every operation copies the host's log prefix into the new object's holder
// first. When the module cannot get the memory for that copy, the operation
// answers out of memory and makes nothing, instead of throwing into the host;
// with memory back the same call works.
TEST(Factory, CreationThatRunsOutOfMemoryAnswersInsteadOfThrowing) {
    // 16 * 1024 wide characters take 32768 bytes on Windows, four times the 8 * 1024 given to
    // AllocationFault below, so copying the prefix is a large request.
    const std::wstring prefix(16 * 1024, L'p');
    OrvaTest::HostLogging logging(3, prefix.c_str());
    VideoDeviceFactory* factory = ExportedEntry()();
    OrvaPlayer::Host::HostWindow window(64, 64);
    ComPtr<IVideoDevice> device;
    // Made without host attributes and before any fault, because later cases need a working
    // device.
    ASSERT_EQ(factory->CreateVideoDevice(window.Handle64(), nullptr, device.GetAddressOf()), 0);
    auto sink = ComPtr<OrvaPlayer::Host::CountingInvalidateSink>::Attach(OrvaPlayer::Host::CountingInvalidateSink::Create());
    auto services = ComPtr<OrvaPlayer::Host::HostServices>::Attach(OrvaPlayer::Host::HostServices::Create());
    auto context = ComPtr<OrvaPlayer::Host::PresentationContext>::Attach(
        OrvaPlayer::Host::PresentationContext::Create(sink.Get(), services.Get(), device.Get()));

    using Create = int32_t (*)(VideoDeviceFactory*, IVideoDevice*, IPresentationContext*, uint64_t, IAttributes*,
                               IUnknown**);
    // One signature lets a single table drive all the operations; a lambda ignores the parameters
    // its operation has no use for. They capture nothing, which is what lets them convert to plain
    // function pointers.
    struct Case {
        const char* name;
        Create create;
    };
    const Case cases[] = {
        {"video device",
         [](VideoDeviceFactory* f, IVideoDevice*, IPresentationContext*, uint64_t w, IAttributes* a, IUnknown** out) {
             // out is viewed as the operation's own pointer type; afterwards the test checks it
             // for null and releases it through IUnknown, the base of COM interfaces.
             return f->CreateVideoDevice(w, a, reinterpret_cast<IVideoDevice**>(out));
         }},
        {"canvas chain",
         [](VideoDeviceFactory* f, IVideoDevice* d, IPresentationContext*, uint64_t, IAttributes* a, IUnknown** out) {
             return f->CreateCanvasChain(d, a, reinterpret_cast<ICanvasChain**>(out));
         }},
        {"presenter",
         [](VideoDeviceFactory* f, IVideoDevice*, IPresentationContext* c, uint64_t, IAttributes* a, IUnknown** out) {
             return f->CreatePresenter(c, a, reinterpret_cast<IImagePresenter**>(out));
         }},
        {"image factory",
         [](VideoDeviceFactory* f, IVideoDevice* d, IPresentationContext*, uint64_t, IAttributes* a, IUnknown** out) {
             return f->CreateImageFactory(d, a, reinterpret_cast<IImageFactory**>(out));
         }},
        {"image compositor",
         [](VideoDeviceFactory* f, IVideoDevice* d, IPresentationContext*, uint64_t, IAttributes* a, IUnknown** out) {
             return f->CreateImageCompositor(d, a, reinterpret_cast<IImageCompositor**>(out));
         }},
        {"video frame processer",
         [](VideoDeviceFactory* f, IVideoDevice* d, IPresentationContext*, uint64_t, IAttributes* a, IUnknown** out) {
             return f->CreateVideoFrameProcesser(d, a, reinterpret_cast<IVideoFrameProcesser**>(out));
         }},
        {"colour adjustment",
         [](VideoDeviceFactory* f, IVideoDevice*, IPresentationContext*, uint64_t, IAttributes* a, IUnknown** out) {
             return f->CreateEffectAdjustColor(a, reinterpret_cast<IImageAdjustColor**>(out));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so an object from the case before cannot pass for a new one.
        ComPtr<IUnknown> made;
        {
            // The inner block ends the fault before the second call, which needs its memory.
            OrvaTest::AllocationFault fault(OrvaTest::RendererModule(), 8 * 1024);
            ASSERT_TRUE(fault.Applied());
            EXPECT_EQ(c.create(factory, device.Get(), context.Get(), window.Handle64(), logging.Attributes(),
                               made.GetAddressOf()),
                      ERR_OUT_OF_MEMORY);
            // Without a refusal the error code could have come from somewhere else.
            EXPECT_GT(fault.Refused(), 0u);
        }
        EXPECT_FALSE(made);
        EXPECT_EQ(c.create(factory, device.Get(), context.Get(), window.Handle64(), logging.Attributes(),
                           made.GetAddressOf()),
                  0);
        EXPECT_TRUE(made);
    }
}

}  // namespace
