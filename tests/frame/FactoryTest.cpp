#include <gtest/gtest.h>

#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "tests/support/HostLogging.h"

using namespace OrvaMediaAPI;

namespace {

using GetFactory = VideoDeviceFactory* (*)();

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
    EXPECT_EQ(factory->Reserved(nullptr), -19001);
    EXPECT_EQ(logging.Logger().WriteCount(), 0u);
    // The holder it built was dropped again: only our own reference is left.
    EXPECT_EQ(logging.Logger().GetSharedCount(), 2u);  // ours and the provider's
}

}  // namespace
