// What both SDK consumers check of the interfaces' identifiers: each one is
// what __uuidof (and so IID_PPV_ARGS and ComPtr::As) finds and what the IID_
// constant holds, and both are the registry text written out below. Needs
// no C library, so the Microsoft-ABI consumer can use it too.
#pragma once

#include "OrvaMediaAPI.h"

namespace SdkTest {

// "{EE65F774-6A45-4930-854D-70D8222D2C63}" as a GUID.
constexpr int HexDigit(char c) {
    // Takes hex digits alone, in either case: 'E' gives 14. Other characters are not reported,
    // they just give a meaningless number, so callers must step around dashes and braces.
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
}
// Reads the digits from the left, most significant first. "6A45" goes 6, 106, 1700, 27205, which
// is 0x6A45. The result has room for 16 digits; the longest group read here has 8.
constexpr unsigned long long Hex(const char* text, int at, int digits) {
    unsigned long long value = 0;
    for (int i = 0; i < digits; ++i) value = value * 16 + static_cast<unsigned>(HexDigit(text[at + i]));
    return value;
}
// Expects the full 38 characters, with braces at 0 and 37 and dashes at 9, 14, 19 and 24; the
// fixed positions skip them and nothing checks the length. The first three groups are read as
// whole numbers, the rest byte by byte.
constexpr GUID FromText(const char* t) {
    GUID g = {static_cast<unsigned long>(Hex(t, 1, 8)), static_cast<unsigned short>(Hex(t, 10, 4)),
              static_cast<unsigned short>(Hex(t, 15, 4)), {}};
    // Where each byte of Data4 starts in the text. The step from 22 to 25 passes the dash at 24.
    const int bytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<unsigned char>(Hex(t, bytes[i], 2));
    return g;
}

// Holds references to the two GUIDs, not copies, so the comparison is made on the very objects
// that __uuidof and the IID_ constant name.
struct Identifier {
    const char* name;
    const GUID& uuidof;
    const GUID& constant;
    const char* text;
};

// The namespace is a separate argument because the interface's bare name is needed twice: as the
// text for messages and glued to IID_.
#define SDK_TEST_IDENTIFIER(ns, name, text) {#name, __uuidof(ns::name), ns::IID_##name, text}

// Calls check(ok, what) once per interface; returns how many there are.
template <class Check>
int CheckInterfaceIdentifiers(Check check) {
    // A new interface needs a row here. Two interfaces that share an identifier still have a row
    // each, and both count in the result.
    const Identifier identifiers[] = {
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IVideoDevice, "{EE65F774-6A45-4930-854D-70D8222D2C63}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, ICardType, "{CE96AD97-E96F-4AC7-B367-10291F0F5EE1}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IVideoDeviceEventCallback, "{AAF1D078-376B-4DFD-994B-96A688A0DDFB}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, ICanvasChain, "{AAB30D64-6945-43CF-B3FD-CACEFE14D37D}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, ICanvas, "{394BB2BB-5E15-4261-B7FC-E17E3F051FF2}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IImagePresenter, "{D5994F69-44D2-4FE4-B825-41C073B178F0}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IPresentLayer, "{738303FB-4B75-4F42-BDA7-3789A01EF084}"),
        // One identifier for both.
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IImageFactory, "{6BF95DDE-49FF-4BEE-A0AC-498B96F0BE56}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IVideoFrameProcesser, "{6BF95DDE-49FF-4BEE-A0AC-498B96F0BE56}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IImageFrame, "{53E3BFC5-96F1-44EE-A2EF-63174059C0D9}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IImageCompositor, "{C8526719-2035-468D-936B-C0DBE58148EA}"),
        // One identifier for both.
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IImageEffect, "{FD12A8ED-21C4-4C89-98AB-030221E2A540}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IImageFilterEffect, "{FD12A8ED-21C4-4C89-98AB-030221E2A540}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IImageAdjustColor, "{3A34D268-288E-438A-99F8-53C74879DE4F}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IDecodedFrame, "{7E29499F-5A41-4D61-A7B1-BB276713243C}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IHostServices, "{411DD745-6843-4B1A-85F8-8484E2A18FBF}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IHdrNotify, "{C7CEBE62-9B65-4A73-9943-53D4A804024F}"),
        SDK_TEST_IDENTIFIER(OrvaMediaAPI, IInvalidateSink, "{26B3C820-5F85-4F40-9AF0-D18E3CDFDFA8}"),
        SDK_TEST_IDENTIFIER(OrvaPlayer::Common, IAttributes, "{5C1E7A2D-3B9F-4E61-A07C-2F816D4B930E}"),
        SDK_TEST_IDENTIFIER(OrvaPlayer::Common, ILoggerProvider, "{08A8211C-BD5C-46E9-8B48-0CBB5DF72426}"),
        SDK_TEST_IDENTIFIER(OrvaPlayer::Common, IMemoryBuffer, "{8E3D51A4-72C6-4B0F-9D15-6AE207C93F58}"),
        SDK_TEST_IDENTIFIER(OrvaPlayer::Common, IMemoryBufferFactory, "{1F6B9C83-0D4E-4A27-B539-C84E712A6D90}"),
    };
    int count = 0;
    for (const Identifier& id : identifiers) {
        const GUID expected = FromText(id.text);
        // Both checks carry the same name, so a row makes two calls to check but adds one to the
        // returned count.
        check(IsEqualGUID(id.uuidof, expected), id.name);
        check(IsEqualGUID(id.constant, expected), id.name);
        ++count;
    }
    return count;
}

#undef SDK_TEST_IDENTIFIER

}  // namespace SdkTest
