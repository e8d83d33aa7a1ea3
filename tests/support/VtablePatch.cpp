/*
 * Swaps one table pointer on construction and puts the saved one back on destruction, so two
 * patches of the same slot must end in reverse order.
 */
#include "tests/support/VtablePatch.h"

#include <windows.h>

namespace OrvaTest {

namespace {
void WriteSlot(void** slot, void* value) {
    DWORD oldProtect = 0;
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtect);
    *slot = value;
    // The call fails without somewhere to store the previous protection, so oldProtect is reused.
    VirtualProtect(slot, sizeof(void*), oldProtect, &oldProtect);
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof(void*));
}
}  // namespace

VtablePatch::VtablePatch(void* object, size_t slot, void* replacement) {
    void** table = *static_cast<void***>(object);
    m_slot = &table[slot];
    m_original = *m_slot;
    WriteSlot(m_slot, replacement);
}

VtablePatch::~VtablePatch() { WriteSlot(m_slot, m_original); }

}  // namespace OrvaTest
