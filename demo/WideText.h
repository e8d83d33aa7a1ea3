// The player keeps text as UTF-8 and turns it into UTF-16 at the Windows
// calls, so that any file name survives the ANSI code page.
#pragma once

#include <cstdio>
#include <string>

namespace OrvaDemo {

class WideText {
public:
    static std::wstring FromUtf8(const std::string& text);
    static std::string ToUtf8(const std::wstring& text);
    // _wfopen of a UTF-8 name.
    static FILE* Open(const std::string& path, const wchar_t* mode);
};

}  // namespace OrvaDemo
