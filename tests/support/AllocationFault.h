// While alive, one module's `malloc` (imported from msvcrt.dll; its C++
// runtime's operator new allocates through it) refuses every request of
// `smallestRefused` to `largestRefused` bytes. The rest go through, so the
// module can still report the failure; its C++ runtime cannot throw (or do
// much else) without some memory of its own. With `refusals`, only that many
// requests are refused and the later ones go through: a slot whose first
// large request fails can still log its failure the same way. One at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "tests/support/ImportPatch.h"

namespace OrvaTest {

class AllocationFault {
public:
    AllocationFault(HMODULE module, size_t smallestRefused, size_t largestRefused = SIZE_MAX,
                    size_t refusals = SIZE_MAX);
    AllocationFault(const AllocationFault&) = delete;
    AllocationFault& operator=(const AllocationFault&) = delete;
    ~AllocationFault();

    bool Applied() const { return m_patch && m_patch->Applied(); }
    // Requests refused so far.
    size_t Refused() const;

private:
    std::unique_ptr<ImportPatch> m_patch;
};

}  // namespace OrvaTest
