/*
 * Walks the Win32 resource chain from module to locked bytes, stopping at the first null so that
 * later members keep their defaults and show how far it got.
 */
#include "frame/ProgramResource.h"

namespace OrvaMediaAPI::Impl {

ProgramResource::ProgramResource(uint16_t number, const wchar_t* type) {
    m_module = GetModuleHandleW(kRendererModuleName);
    if (!m_module) return;
    m_resource = FindResourceW(m_module, MAKEINTRESOURCEW(number), type);
    if (!m_resource) return;
    m_loaded = LoadResource(m_module, m_resource);
    if (!m_loaded) return;
    m_bytes = LockResource(m_loaded);
    if (m_bytes) m_size = SizeofResource(m_module, m_resource);
}

ProgramResource::~ProgramResource() {
    if (m_loaded) FreeResource(m_loaded);
}

}  // namespace OrvaMediaAPI::Impl
