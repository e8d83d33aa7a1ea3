// Replaces one imported function in a loaded module's import table for the
// life of the object, to inject platform faults without touching the product.
#pragma once

#include <windows.h>

namespace OrvaTest {

class ImportPatch {
public:
    // `importedDll` is matched without regard to letter case ("d3d11.dll").
    ImportPatch(HMODULE module, const char* importedDll, const char* function, void* replacement);
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    ~ImportPatch();

    bool Applied() const { return m_slot != nullptr; }
    // The function that was there before.
    void* Original() const { return m_original; }
    template <class F>
    F OriginalAs() const { return reinterpret_cast<F>(m_original); }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

}  // namespace OrvaTest
