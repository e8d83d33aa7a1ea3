// Translation of platform results into the module's codes, and the one way a
// failed platform call is logged and answered.
#pragma once

#include <cstdint>

namespace OrvaMediaAPI::Impl {

class LoggerHolder;

// Texture creation: out of memory is told apart from every other failure.
int32_t TextureCreateResult(int32_t hr);
// Any other GPU object (buffer, view, program, input layout).
int32_t ResourceCreateResult(int32_t hr);
int32_t MapResult(int32_t hr);
// IDXGISwapChain::Present.
int32_t PresentResult(int32_t hr);
// Queries and calls without a code of their own.
int32_t QueryResult(int32_t hr);

// A checked platform call: 0 when `hr` succeeded; otherwise one level-1 line
// at the caller's file, line and function, `pattern` formatted with the
// result ("CreateBuffer failed: hr = 0x%.8X", or %d), and `code` or what
// `translate` makes of the result. Called through ORVA_CHECK.
int32_t CheckedCall(int32_t hr, int32_t code, const LoggerHolder& logger, const wchar_t* file, int32_t line,
                    const wchar_t* function, const wchar_t* pattern);
int32_t CheckedCall(int32_t hr, int32_t (*translate)(int32_t), const LoggerHolder& logger, const wchar_t* file,
                    int32_t line, const wchar_t* function, const wchar_t* pattern);

}  // namespace OrvaMediaAPI::Impl

//   if (const int32_t qr = ORVA_CHECK(device->CreateBuffer(...), ResourceCreateResult, m_logger, kFunction,
//                                     L"CreateBuffer failed: hr = 0x%.8X"))
//       return qr;
#define ORVA_CHECK(hr, code, holder, function, pattern) \
    ::OrvaMediaAPI::Impl::CheckedCall((hr), (code), (holder), kOrvaSourceFile, __LINE__, (function), (pattern))
