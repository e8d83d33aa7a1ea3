// Functions of the host library OrvaCommon.dll.
#pragma once

#include "IAttributes.h"
#include "ILogger.h"
#include "IMemoryBuffer.h"

#if defined(ORVA_COMMON_BUILD)
#define ORVA_COMMON_API __declspec(dllexport)
#else
#define ORVA_COMMON_API __declspec(dllimport)
#endif

namespace OrvaPlayer::Common {

// Reports a broken precondition and ends the process; never returns.
[[noreturn]] ORVA_COMMON_API void OnFatalError(const wchar_t* file, int32_t line, const wchar_t* function);
ORVA_COMMON_API void CreateAttributes(IAttributes** attributes);
ORVA_COMMON_API void CreateMemoryBufferFactory(IMemoryBufferFactory** factory, ILogger* logger);

}  // namespace OrvaPlayer::Common
