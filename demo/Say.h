// One line (or part of one) to standard output, written at once: a Windows
// console shows unbuffered output character by character.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace OrvaDemo {

inline void Say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    fflush(stdout);
}

}  // namespace OrvaDemo
