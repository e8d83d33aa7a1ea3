/*
 * Makes chosen malloc calls of one module fail. The constructor stores the limits and then
 * redirects the module's import to RefusingMalloc, which returns null or passes the request on to
 * the real malloc.
 */
#include "tests/support/AllocationFault.h"

namespace OrvaTest {

namespace {

using MallocFunction = void*(__cdecl*)(size_t);

MallocFunction g_original = nullptr;
std::atomic<size_t> g_smallestRefused{0};
std::atomic<size_t> g_largestRefused{0};
std::atomic<size_t> g_refused{0};
std::atomic<size_t> g_refusals{0};

void* __cdecl RefusingMalloc(size_t size) {
    if (size >= g_smallestRefused.load() && size <= g_largestRefused.load() && g_refused.load() < g_refusals.load()) {
        ++g_refused;
        return nullptr;
    }
    return g_original(size);
}

}  // namespace

AllocationFault::AllocationFault(HMODULE module, size_t smallestRefused, size_t largestRefused, size_t refusals) {
    g_smallestRefused = smallestRefused;
    g_largestRefused = largestRefused;
    g_refusals = refusals;
    // Starting from zero keeps an earlier fault's refusals out of this one's quota and of
    // Refused().
    g_refused = 0;
    // Known before the slot changes: the module's other threads may allocate.
    g_original = reinterpret_cast<MallocFunction>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "malloc"));
    m_patch = std::make_unique<ImportPatch>(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&RefusingMalloc));
}

// g_original stays set, so a call already inside RefusingMalloc can still finish.
AllocationFault::~AllocationFault() { m_patch.reset(); }

size_t AllocationFault::Refused() const { return g_refused.load(); }

}  // namespace OrvaTest
