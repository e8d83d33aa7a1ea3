/*
 * Walks a loaded module's import table for a DLL and function name, and overwrites the matching
 * address slot. The destructor writes the old address back, so the module must stay loaded as long
 * as the object lives.
 */
#include "tests/support/ImportPatch.h"

#include <cstring>

namespace OrvaTest {

namespace {

// Import slots may lie in read-only pages, so the page is made writable for the store and then
// gets its former protection back.
void WriteSlot(void** slot, void* value) {
    DWORD oldProtect = 0;
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtect);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), oldProtect, &oldProtect);
}

}  // namespace

ImportPatch::ImportPatch(HMODULE module, const char* importedDll, const char* function, void* replacement) {
    if (!module) return;
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return;
    for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name; ++descriptor) {
        if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), importedDll) != 0) continue;
        // The loader overwrites the FirstThunk entries with addresses, so names are read from
        // OriginalFirstThunk where there is one. Both tables run in parallel: the name at index 3
        // belongs to the slot at index 3.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk
                                                                                                 : descriptor->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal carries no name to compare, and its value must not be used as
            // an offset.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            m_slot = reinterpret_cast<void**>(&slots->u1.Function);
            m_original = *m_slot;
            WriteSlot(m_slot, replacement);
            // Only the first match is replaced. Without a match m_slot stays null and the
            // destructor writes nothing.
            return;
        }
    }
}

ImportPatch::~ImportPatch() {
    if (m_slot) WriteSlot(m_slot, m_original);
}

}  // namespace OrvaTest
