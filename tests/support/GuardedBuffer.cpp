/*
 * Places a block of memory against an inaccessible page, at its end or at its start. At the
 * guarded end the bytes in front hold a known pattern, which FrontIntact checks later because
 * writes there do not fault.
 */
#include "tests/support/GuardedBuffer.h"

#include <windows.h>

namespace OrvaTest {

namespace {
constexpr uint8_t kCanary = 0xCD;
}  // namespace

GuardedBuffer::GuardedBuffer(size_t size, Edge guarded) : m_size(size) {
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // One page before the data (canary, or inaccessible when the start is
    // guarded), the inaccessible page after it.
    const size_t usable = (size + page - 1) / page * page + page;
    m_base = VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!m_base) return;
    DWORD old = 0;
    VirtualProtect(static_cast<uint8_t*>(m_base) + usable, page, PAGE_NOACCESS, &old);
    if (guarded == Edge::Start) {
        VirtualProtect(m_base, page, PAGE_NOACCESS, &old);
        m_data = static_cast<uint8_t*>(m_base) + page;
        return;
    }
    // With 4096-byte pages and a size of 100, usable is 8192, so the data starts at 8092 and ends
    // exactly at the inaccessible page.
    m_data = static_cast<uint8_t*>(m_base) + (usable - size);
    m_front = m_data - page;
    for (uint8_t* p = m_front; p < m_data; ++p) *p = kCanary;
}

void GuardedBuffer::MakeReadOnly() {
    DWORD old = 0;
    // Protection covers whole pages, so canary bytes that share the data's first page become
    // read-only as well.
    if (m_data && m_size > 0) VirtualProtect(m_data, m_size, PAGE_READONLY, &old);
}

bool GuardedBuffer::FrontIntact() const {
    // m_front stays null with a guarded start or a failed allocation, and the loop then checks
    // nothing.
    for (const uint8_t* p = m_front; p && p < m_data; ++p)
        if (*p != kCanary) return false;
    return true;
}

GuardedBuffer::~GuardedBuffer() {
    if (m_base) VirtualFree(m_base, 0, MEM_RELEASE);
}

}  // namespace OrvaTest
