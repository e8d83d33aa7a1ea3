// The counting half of a host logger: the shared base's slots over its count
// and destruction on the last release. A logger derives from this, adds
// IsEnabled, Write and GetTypeName, and is made with `new` holding one
// reference (dropped with Common::ReleaseLoggerRef). It has MSVC's layout, as
// every ILogger does.
#pragma once

#include "ILogger.h"

namespace OrvaPlayer::Host {

class CountedLogger : public Common::ILogger {
public:
    uint32_t ORVA_CALL GetSharedCount() const override { return static_cast<uint32_t>(m_sharedCount); }
    bool ORVA_CALL IsShared() const override { return GetSharedCount() > 1; }
    void ORVA_CALL Destroy() override { delete this; }

protected:
    CountedLogger() = default;
    virtual ~CountedLogger() = default;
};

}  // namespace OrvaPlayer::Host
