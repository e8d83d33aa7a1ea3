/*
 * Converts in two passes, the first asking for the length and the second filling a string of that
 * size. Lengths are passed explicitly, so no terminator is counted and embedded nulls are kept.
 */
#include "demo/WideText.h"

#include <windows.h>

namespace OrvaDemo {

std::wstring WideText::FromUtf8(const std::string& text) {
    // The conversion call rejects a length of zero, so empty text is answered here.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string WideText::ToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr, nullptr);
    return narrow;
}

FILE* WideText::Open(const std::string& path, const wchar_t* mode) { return _wfopen(FromUtf8(path).c_str(), mode); }

}  // namespace OrvaDemo
