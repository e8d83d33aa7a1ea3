// Strict reading of numbers given as text (command line, stream headers):
// the whole text must be the number, with no sign where none is allowed, no
// blanks, no trailing characters and no overflow.
#pragma once

#include <cstdint>
#include <string>

namespace OrvaDemo {

class NumberText {
public:
    // A decimal integer from minimum to maximum, optionally with a leading '-'.
    static bool ToInt64(const std::string& text, int64_t minimum, int64_t maximum, int64_t* value);
    static bool ToInt(const std::string& text, int minimum, int maximum, int* value);
    // "N:D" of two non-negative decimal integers (each at most maximum).
    static bool ToRatio(const std::string& text, uint32_t maximum, uint32_t* numerator, uint32_t* denominator);
    // "WxH" of two decimal integers from minimum to maximum.
    static bool ToSize(const std::string& text, int minimum, int maximum, int* width, int* height);
};

}  // namespace OrvaDemo
