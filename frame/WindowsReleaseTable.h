// Newer Windows releases are told apart by the functions their system DLLs
// export, not by version numbers.
#pragma once

#include <cstdint>

namespace OrvaMediaAPI::Impl {

struct WindowsReleaseEntry {
    int32_t id;  // -1 ends the table
    const wchar_t* module;
    const char* function;
};

extern const WindowsReleaseEntry WindowsReleaseTable[];

// Whether the probe of entry `id` succeeds on the running system.
bool IsWindowsReleaseAvailable(int32_t id);

}  // namespace OrvaMediaAPI::Impl
