// While alive, one module's `malloc` (imported from msvcrt.dll; its C++
// runtime's operator new allocates through it) refuses every request of at
// least `smallestRefused` bytes. Smaller requests go through, so the module
// can still report the failure. One at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <memory>

#include "tests/support/ImportPatch.h"

namespace OrvaTest {

class AllocationFault {
public:
    AllocationFault(HMODULE module, size_t smallestRefused);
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
