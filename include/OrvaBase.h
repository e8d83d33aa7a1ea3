// Common ground of every OrvaMediaAPI declaration: the COM base types and the
// identifier macro. Builds with mingw-w64 and MSVC alike.
#pragma once

#include <cstdint>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <unknwn.h>

// Calling convention of every interface slot (only matters on 32-bit x86).
#define ORVA_CALL STDMETHODCALLTYPE

// Declares a GUID constant usable as an interface identifier or attribute key.
#define ORVA_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
