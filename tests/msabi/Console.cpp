/*
 * Formats, narrows and compares text and ends the process through Win32 calls and plain loops,
 * with no C library behind them.
 */
#include "Console.h"

#include <stdarg.h>

namespace MsAbi {

void Print(const char* format, ...) {
    // wvsprintfA writes at most 1,024 characters, so longer output is cut.
    char line[1025];
    va_list args;
    va_start(args, format);
    const int length = wvsprintfA(line, format, args);
    va_end(args);
    DWORD written = 0;
    if (length > 0) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
}

const char* Narrow(const wchar_t* text, char* buffer, int capacity) {
    int i = 0;
    // Needs a capacity of at least 1. A capacity of 4 turns "abcdef" into "abc"; null text gives
    // an empty string.
    for (; text && text[i] && i < capacity - 1; ++i) buffer[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    buffer[i] = 0;
    return buffer;
}

bool SameText(const wchar_t* a, const wchar_t* b) {
    // Null matches only null, not an empty string.
    if (!a || !b) return a == b;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

void EndProcess(int code) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll && GetProcAddress(ntdll, "wine_get_version")) {
        const long exitGroup = 231;
        __asm__ volatile("syscall" : : "a"(exitGroup), "D"(static_cast<long long>(code)) : "rcx", "r11", "memory");
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace MsAbi
