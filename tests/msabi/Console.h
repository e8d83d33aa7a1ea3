// Output for the Microsoft-ABI programs, which have no C library: formatted
// lines on standard output (user32's wsprintf rules) and wide text made
// narrow for printing.
#pragma once

#include <windows.h>

namespace MsAbi {

void Print(const char* format, ...);
// ASCII copy of `text` (other characters become '?'), always terminated.
const char* Narrow(const wchar_t* text, char* buffer, int capacity);
bool SameText(const wchar_t* a, const wchar_t* b);
// Ends the process at once with `code`, as the test programs do: under Wine
// straight through the kernel, since Wine's own teardown now and then hangs
// or crashes after a program has reported.
[[noreturn]] void EndProcess(int code);

}  // namespace MsAbi
