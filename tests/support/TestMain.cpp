// Entry point of the test programs (the teardown program has its own, which
// ends through a normal exit).
#include <gmock/gmock.h>
#include <windows.h>

#include <cstdio>

namespace {

bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Once the results are out the program ends at once. Under Wine the program
// is a Linux process, and Wine's own teardown (and the GPU driver's and X
// library's teardown behind it) now and then crashes or hangs at that point,
// turning a passed program into a failed or timed-out one; leaving through
// the kernel skips all of it.
[[noreturn]] void EndProgram(int result) {
    fflush(stdout);
    fflush(stderr);
#if defined(__GNUC__) && defined(__x86_64__)
    if (RunningUnderWine()) {
        const long exitGroup = 231;
        asm volatile("syscall" : : "a"(exitGroup), "D"(static_cast<long>(result)) : "rcx", "r11", "memory");
    }
#endif
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    abort();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    EndProgram(RUN_ALL_TESTS());
}
