// The three functions the module imports.
#include "OrvaCommon.h"

#include <cstdio>
#include <cstdlib>

#include <windows.h>

#include "common/AttributeStore.h"
#include "common/MemoryBufferFactory.h"

namespace OrvaPlayer::Common {

void OnFatalError(const wchar_t* file, int32_t line, const wchar_t* function) {
    fwprintf(stderr, L"OnFatalError: %ls(%d): %ls\n", file ? file : L"?", line, function ? function : L"?");
    fflush(stderr);
    // A development host never returns from a broken precondition. No
    // orderly teardown either: the module's state is not to be trusted now.
    TerminateProcess(GetCurrentProcess(), 3);
    std::abort();
}

void CreateAttributes(IAttributes** attributes) {
    if (attributes) *attributes = new (std::nothrow) AttributeStore();
}

void CreateMemoryBufferFactory(IMemoryBufferFactory** factory, ILogger* /*logger*/) {
    if (factory) *factory = new (std::nothrow) MemoryBufferFactory();
}

}  // namespace OrvaPlayer::Common
