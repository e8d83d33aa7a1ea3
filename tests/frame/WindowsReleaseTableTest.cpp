/*
 * Checks a table of exported functions that tell Windows releases apart, and the lookup by id that
 * asks the running system for them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "frame/WindowsReleaseTable.h"

using namespace OrvaMediaAPI::Impl;

namespace {

TEST(WindowsReleaseTable, ListsTheProbesInOrder) {
    EXPECT_EQ(WindowsReleaseTable[0].id, 0);
    EXPECT_STREQ(WindowsReleaseTable[0].module, L"KernelBase.dll");
    EXPECT_STREQ(WindowsReleaseTable[0].function, "VirtualAllocFromApp");
    EXPECT_STREQ(WindowsReleaseTable[4].function, "CreatePseudoConsole");
    // The entry after the five probes carries id -1.
    EXPECT_EQ(WindowsReleaseTable[5].id, -1);
}

TEST(WindowsReleaseTable, EntryZeroIsWhatTheSystemAnswers) {
    HMODULE kernelBase = GetModuleHandleW(L"KernelBase.dll");
    // Worked out from the running system, so the test holds with or without the export.
    const bool expected = kernelBase && GetProcAddress(kernelBase, "VirtualAllocFromApp");
    EXPECT_EQ(IsWindowsReleaseAvailable(0), expected);
}

TEST(WindowsReleaseTable, UnknownIdsAreUnavailable) {
    EXPECT_FALSE(IsWindowsReleaseAvailable(5));
    EXPECT_FALSE(IsWindowsReleaseAvailable(-1));
    EXPECT_FALSE(IsWindowsReleaseAvailable(1000));
}

}  // namespace
