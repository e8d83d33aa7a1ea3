/*
 * Parses decimal text strictly: no spaces, plus sign or trailing characters. ToInt64 does the
 * digit work and the range check, and the other parsers build on it. Outputs are written only when
 * the whole text is accepted, so a failed call leaves the caller's values alone.
 */
#include "demo/NumberText.h"

namespace OrvaDemo {

bool NumberText::ToInt64(const std::string& text, int64_t minimum, int64_t maximum, int64_t* value) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    // Rejects both an empty text and a lone minus sign.
    if (i == text.size()) return false;
    // Accumulate as a negative number so that the smallest value fits too.
    int64_t result = 0;
    const int64_t limit = INT64_MIN;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a
        // further 8 still fits and gives INT64_MIN; a 9 is refused.
        if (result < (limit + digit) / 10) return false;
        result = result * 10 - digit;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so 9223372036854775808 is refused.
        if (result == INT64_MIN) return false;
        result = -result;
    }
    if (result < minimum || result > maximum) return false;
    *value = result;
    return true;
}

bool NumberText::ToInt(const std::string& text, int minimum, int maximum, int* value) {
    int64_t result = 0;
    // The limits are ints, so the cast below cannot lose anything.
    if (!ToInt64(text, minimum, maximum, &result)) return false;
    *value = static_cast<int>(result);
    return true;
}

namespace {

bool SplitPair(const std::string& text, char separator, std::string* first, std::string* second) {
    const size_t at = text.find(separator);
    // Exactly one separator is allowed: "1:2:3" fails.
    if (at == std::string::npos || text.find(separator, at + 1) != std::string::npos) return false;
    *first = text.substr(0, at);
    *second = text.substr(at + 1);
    return true;
}

}  // namespace

bool NumberText::ToRatio(const std::string& text, uint32_t maximum, uint32_t* numerator, uint32_t* denominator) {
    std::string a, b;
    int64_t n = 0, d = 0;
    // The sign is refused here because ToInt64 would accept "-0" as 0. Zero itself is allowed on
    // either side.
    if (!SplitPair(text, ':', &a, &b) || a.empty() || a[0] == '-' || b.empty() || b[0] == '-') return false;
    if (!ToInt64(a, 0, maximum, &n) || !ToInt64(b, 0, maximum, &d)) return false;
    *numerator = static_cast<uint32_t>(n);
    *denominator = static_cast<uint32_t>(d);
    return true;
}

bool NumberText::ToSize(const std::string& text, int minimum, int maximum, int* width, int* height) {
    std::string a, b;
    int w = 0, h = 0;
    // Both numbers must be there and unsigned, whatever the minimum is.
    if (!SplitPair(text, 'x', &a, &b) || a.empty() || a[0] == '-' || b.empty() || b[0] == '-') return false;
    if (!ToInt(a, minimum, maximum, &w) || !ToInt(b, minimum, maximum, &h)) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace OrvaDemo
