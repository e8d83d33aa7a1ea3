// Entry point of every test program.
#include <gmock/gmock.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    // The results are in. Ending the process here skips Wine's orderly
    // teardown, which now and then crashes while the GPU driver's threads are
    // still running and would turn a passed program into a failed one.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
