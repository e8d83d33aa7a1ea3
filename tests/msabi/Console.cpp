#include "Console.h"

#include <stdarg.h>

namespace MsAbi {

void Print(const char* format, ...) {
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
    for (; text && text[i] && i < capacity - 1; ++i) buffer[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    buffer[i] = 0;
    return buffer;
}

bool SameText(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return a == b;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

bool Contains(const wchar_t* text, const wchar_t* part) {
    for (; text && *text; ++text) {
        int i = 0;
        while (part[i] && text[i] == part[i]) ++i;
        if (!part[i]) return true;
    }
    return false;
}

}  // namespace MsAbi
