// Precondition checks. A broken precondition is reported to the host's
// OnFatalError, which does not return.
//
// Each source file names itself once with ORVA_SOURCE_FILE(L"DX11Presenter");
// the guard and the log records pass that bare name.
#pragma once

#include "OrvaCommon.h"

#define ORVA_SOURCE_FILE(name) static constexpr const wchar_t* kOrvaSourceFile = name

#define ORVA_GUARD(condition, function)                                                 \
    do {                                                                                \
        if (!(condition)) ::OrvaPlayer::Common::OnFatalError(kOrvaSourceFile, __LINE__, function); \
    } while (0)
