// Replaces one slot of a COM object's table for the life of the object.
// Objects of one class share the table, so this patches all of them.
#pragma once

#include <cstddef>

namespace OrvaTest {

class VtablePatch {
public:
    VtablePatch(void* object, size_t slot, void* replacement);
    VtablePatch(const VtablePatch&) = delete;
    VtablePatch& operator=(const VtablePatch&) = delete;
    ~VtablePatch();

    void* Original() const { return m_original; }
    template <class F>
    F OriginalAs() const { return reinterpret_cast<F>(m_original); }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

}  // namespace OrvaTest
