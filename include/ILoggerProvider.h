#pragma once

#include "ILogger.h"

namespace OrvaPlayer::Common {

// Attribute key under which the host stores its logger provider.
ORVA_DEFINE_GUID(ATTR_LOGGER_PROVIDER, 0x2C085063, 0xFFA7, 0x40F4, 0x92, 0x9F, 0x82, 0x3B, 0xE8, 0xF5, 0x34, 0xAD);
ORVA_DEFINE_GUID(IID_ILoggerProvider, 0x08A8211C, 0xBD5C, 0x46E9, 0x8B, 0x48, 0x0C, 0xBB, 0x5D, 0xF7, 0x24, 0x26);

struct ILoggerProvider : public IUnknown {
    // No reference is added for the caller.
    virtual ILogger* ORVA_CALL GetLogger() = 0;  // slot 3
    // Null or a wide C string owned by the provider.
    virtual const wchar_t* ORVA_CALL GetLogPrefix() = 0;  // slot 4
};

}  // namespace OrvaPlayer::Common
