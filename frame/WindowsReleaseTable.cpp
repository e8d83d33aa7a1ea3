/*
 * Tells whether a Windows feature level is present by finding the table row for an id and looking
 * up that row's function in a module the process has already loaded.
 */
#include "frame/WindowsReleaseTable.h"

#include <windows.h>

namespace OrvaMediaAPI::Impl {

// Rows are matched by `id`, not by position, so their order is free as long as the -1 row stays
// last.
const WindowsReleaseEntry WindowsReleaseTable[] = {
    {0, L"KernelBase.dll", "VirtualAllocFromApp"},
    {1, L"kernel32.dll", "WerRegisterCustomMetadata"},
    {2, L"kernel32.dll", "SetUserGeoName"},
    {3, L"kernel32.dll", "GetWindowDpiHostingBehavior"},
    {4, L"kernel32.dll", "CreatePseudoConsole"},
    {-1, L"", ""},
};

bool IsWindowsReleaseAvailable(int32_t id) {
    const WindowsReleaseEntry* entry = WindowsReleaseTable;
    while (entry->id != id && entry->id != -1) ++entry;
    // An unknown id stops at the closing row, and so does asking for -1 itself.
    if (entry->id == -1) return false;
    // Only modules already loaded count; no reference is taken.
    HMODULE module = GetModuleHandleW(entry->module);
    if (!module) return false;
    return GetProcAddress(module, entry->function) != nullptr;
}

}  // namespace OrvaMediaAPI::Impl
