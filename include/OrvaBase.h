// Common ground of every OrvaMediaAPI declaration: the COM base types and the
// identifier macros. Builds with mingw-w64 and MSVC alike, and needs no C++
// library (C headers only), so a host without one can include it. It defines
// none of the Windows SDK's switches (WIN32_LEAN_AND_MEAN, NOMINMAX and the
// like): those are the host's to choose before or after including it.
#pragma once

#include <stdint.h>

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

// Gives an interface its identifier the way the Windows SDK does, so that
// __uuidof(Interface), IID_PPV_ARGS and ComPtr::As find it: MSVC reads
// __declspec(uuid) from a redeclaration, mingw-w64 a __CRT_UUID_DECL. The
// registry text is the one home of the value: the IID_<Name> constant in the
// interface's namespace is read from it at compile time (a malformed text
// does not compile). Used at global scope before the definition:
//   ORVA_INTERFACE_ID(OrvaMediaAPI, IVideoDevice, "EE65F774-6A45-4930-854D-70D8222D2C63")
namespace OrvaMediaAPI::Detail {

// Not constexpr: reaching it while a constant is evaluated stops the build.
void MalformedGuidText();

constexpr uint32_t GuidTextDigits(const char* text, int at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else {
            MalformedGuidText();
        }
        value = value * 16 + digit;
    }
    return value;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", as __declspec(uuid) takes it.
constexpr GUID GuidFromText(const char* text) {
    const int dashes[4] = {8, 13, 18, 23};
    for (int i = 0; i < 4; ++i) {
        if (text[dashes[i]] != '-') MalformedGuidText();
    }
    if (text[36] != '\0') MalformedGuidText();
    GUID guid = {GuidTextDigits(text, 0, 8), static_cast<unsigned short>(GuidTextDigits(text, 9, 4)),
                 static_cast<unsigned short>(GuidTextDigits(text, 14, 4)), {}};
    const int bytes[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(GuidTextDigits(text, bytes[i], 2));
    return guid;
}

}  // namespace OrvaMediaAPI::Detail

#if defined(_MSC_VER)
#define ORVA_UUID_ATTRIBUTE(text) __declspec(uuid(text))
#define ORVA_UUIDOF_DECLARATION(type, iid)
#elif defined(__CRT_UUID_DECL)
#define ORVA_UUID_ATTRIBUTE(text)
#define ORVA_UUIDOF_DECLARATION(type, iid)                                                                   \
    __CRT_UUID_DECL(type, iid.Data1, iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2],         \
                    iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7])
#else
#define ORVA_UUID_ATTRIBUTE(text)
#define ORVA_UUIDOF_DECLARATION(type, iid)
#endif
#define ORVA_INTERFACE_ID(Space, Name, text)                                              \
    namespace Space {                                                                     \
    struct ORVA_UUID_ATTRIBUTE(text) Name;                                                \
    inline constexpr GUID IID_##Name = ::OrvaMediaAPI::Detail::GuidFromText(text);        \
    }                                                                                     \
    ORVA_UUIDOF_DECLARATION(Space::Name, Space::IID_##Name)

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
