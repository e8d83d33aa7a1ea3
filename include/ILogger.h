// The host's logger. Its count lives in a virtually inherited base: the module
// adds and drops references by atomic operations on that count and, on the
// last drop, asks the base (slot 3) to destroy the logger.
#pragma once

#include <atomic>

#include "OrvaBase.h"

namespace OrvaPlayer::Common {

class ISharedObject {
public:
    virtual uint32_t ORVA_CALL GetSharedCount() const = 0;     // slot 0
    virtual const wchar_t* ORVA_CALL GetTypeName() const = 0;  // slot 1
    virtual bool ORVA_CALL IsShared() const = 0;               // slot 2
    virtual void ORVA_CALL Destroy() = 0;                      // slot 3: frees the object

    std::atomic<uint32_t> m_sharedCount{1};

protected:
    ~ISharedObject() = default;
};
static_assert(sizeof(std::atomic<uint32_t>) == 4, "the count is a plain 32-bit word");

class ILogger : public virtual ISharedObject {
public:
    virtual bool ORVA_CALL IsEnabled(uint32_t level) = 0;  // slot 0
    virtual void ORVA_CALL Write(uint32_t level, const wchar_t* file, int32_t line,
                                 const wchar_t* function, const wchar_t* text) = 0;  // slot 1

protected:
    ~ILogger() = default;
};

// Reference helpers every logger user goes through.
inline void AddLoggerRef(ILogger* logger) {
    static_cast<ISharedObject*>(logger)->m_sharedCount.fetch_add(1, std::memory_order_relaxed);
}

inline void ReleaseLoggerRef(ILogger* logger) {
    ISharedObject* base = logger;
    if (base->m_sharedCount.fetch_sub(1, std::memory_order_acq_rel) == 1) base->Destroy();
}

}  // namespace OrvaPlayer::Common
