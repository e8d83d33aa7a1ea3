// The bytecode of one embedded GPU program, found among the module's own
// resources by number and type (type names match in any letter case).
// The resource is freed when the object goes, on every path.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace OrvaMediaAPI::Impl {

// Name of the module that carries the programs.
inline constexpr const wchar_t* kRendererModuleName = L"OrvaDX11Renderer.dll";

class ProgramResource {
public:
    ProgramResource(uint16_t number, const wchar_t* type);
    ProgramResource(const ProgramResource&) = delete;
    ProgramResource& operator=(const ProgramResource&) = delete;
    ~ProgramResource();

    // The three handles a broken module would lack; callers guard on them.
    HMODULE Module() const { return m_module; }
    HRSRC Resource() const { return m_resource; }
    HGLOBAL Loaded() const { return m_loaded; }

    // Null when the resource could not be locked.
    const void* Bytes() const { return m_bytes; }
    size_t Size() const { return m_size; }

private:
    HMODULE m_module = nullptr;
    HRSRC m_resource = nullptr;
    HGLOBAL m_loaded = nullptr;
    const void* m_bytes = nullptr;
    size_t m_size = 0;
};

}  // namespace OrvaMediaAPI::Impl
