// Functions of the host library OrvaCommon.dll. A player's library is built
// with MSVC and exports them under MSVC's decorated names; a GCC build imports
// and exports them under those names through common/OrvaCommon.def.
#pragma once

#include "IAttributes.h"
#include "ILogger.h"
#include "IMemoryBuffer.h"

#if defined(ORVA_COMMON_BUILD) && defined(_MSC_VER)
#define ORVA_COMMON_API __declspec(dllexport)
#elif defined(ORVA_COMMON_BUILD)
#define ORVA_COMMON_API  // exported by OrvaCommon.def, under MSVC's names only
#else
#define ORVA_COMMON_API __declspec(dllimport)
#endif

namespace OrvaPlayer::Common {

// Reports a broken precondition and ends the process; never returns.
[[noreturn]] ORVA_COMMON_API void OnFatalError(const wchar_t* file, int32_t line, const wchar_t* function);
ORVA_COMMON_API void CreateAttributes(IAttributes** attributes);
ORVA_COMMON_API void CreateMemoryBufferFactory(IMemoryBufferFactory** factory, ILogger* logger);

}  // namespace OrvaPlayer::Common
