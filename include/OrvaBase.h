// Common ground of every OrvaMediaAPI declaration: the COM base types and the
// identifier macro. Builds with mingw-w64 and MSVC alike, and needs no C++
// library (C headers only), so a host without one can include it.
#pragma once

#include <stdint.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <unknwn.h>

// The rules that keep these declarations one binary interface for MSVC and
// GCC builds (a host and the module are seldom built by the same compiler):
// - interfaces use single inheritance, hold no data and declare no virtual
//   destructor (MSVC gives it one slot, GCC two): checked in OrvaMediaAPI.h;
// - no interface overloads a virtual function (MSVC groups overloads in its
//   table, GCC keeps declaration order);
// - a slot that returns a structure is declared with ORVA_STRUCT_GETTER;
// - records passed by value are larger than 8 bytes and trivially copyable,
//   so both pass the address of a caller's copy;
// - enumerations have a fixed underlying type;
// - the host logger's layout is spelled out in ILogger.h.
// And the types whose sizes both must agree on:
static_assert(sizeof(bool) == 1, "one-byte booleans in slots and records");
static_assert(sizeof(wchar_t) == 2, "UTF-16 wide text");
static_assert(sizeof(long) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(HRESULT) == 4,
              "long is 32-bit on Windows");
static_assert(sizeof(BOOL) == 4, "BOOL is a 32-bit int");
static_assert(sizeof(GUID) == 16 && sizeof(SIZE) == 8 && sizeof(RECT) == 16, "platform records");

// Calling convention of every interface slot (only matters on 32-bit x86).
#define ORVA_CALL STDMETHODCALLTYPE

// Declares a GUID constant usable as an interface identifier or attribute key.
#define ORVA_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// A slot that returns a structure. MSVC returns structures from member
// functions through a hidden pointer (and hands that pointer back), whatever
// their size; GCC would return small ones in a register. Spelling the hidden
// pointer out keeps one binary layout for hosts and modules of either
// compiler. Outside MSVC implementations override
// `Type* ORVA_CALL Name(Type* result)`; callers use `Name()` everywhere.
#if defined(_MSC_VER)
#define ORVA_STRUCT_GETTER(Type, Name) virtual Type ORVA_CALL Name() = 0
#else
#define ORVA_STRUCT_GETTER(Type, Name)              \
    virtual Type* ORVA_CALL Name(Type* result) = 0; \
    Type Name() {                                   \
        Type value = {};                            \
        return *Name(&value);                       \
    }
#endif
