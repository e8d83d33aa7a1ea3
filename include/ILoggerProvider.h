#pragma once

#include "ILogger.h"

ORVA_INTERFACE_ID(OrvaPlayer::Common, ILoggerProvider, "08A8211C-BD5C-46E9-8B48-0CBB5DF72426")

namespace OrvaPlayer::Common {

// Attribute key under which the host stores its logger provider.
ORVA_DEFINE_GUID(ATTR_LOGGER_PROVIDER, 0x2C085063, 0xFFA7, 0x40F4, 0x92, 0x9F, 0x82, 0x3B, 0xE8, 0xF5, 0x34, 0xAD);

struct ILoggerProvider : public IUnknown {
    // No reference is added for the caller.
    virtual ILogger* ORVA_CALL GetLogger() = 0;  // slot 3
    // Null or a wide C string owned by the provider.
    virtual const wchar_t* ORVA_CALL GetLogPrefix() = 0;  // slot 4
};

}  // namespace OrvaPlayer::Common
