/*
 * Counts each message before deciding whether to print it, so the totals hold with echo off; the
 * counters are atomic, and the lock is taken only for printing.
 */
#include "demo/ConsoleLogger.h"

#include <cstdio>

namespace OrvaDemo {

ConsoleLogger* ConsoleLogger::Create(uint32_t maxLevel) { return new ConsoleLogger(maxLevel); }

void ConsoleLogger::Write(uint32_t level, const wchar_t* file, int32_t line, const wchar_t* function,
                          const wchar_t* text) {
    ++m_messages;
    if (level == 1) ++m_errors;
    if (!m_echo) return;
    std::lock_guard<std::mutex> guard(m_printLock);
    // Null strings print as empty.
    fwprintf(stderr, L"[%u] %ls(%d) %ls: %ls\n", level, file ? file : L"", line, function ? function : L"",
             text ? text : L"");
}

}  // namespace OrvaDemo
