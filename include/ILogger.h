// The host's logger. Its count lives in a virtually inherited base: the module
// adds and drops references by atomic operations on that count and, on the
// last drop, asks the base (slot 3) to destroy the logger.
//
// Players are built with MSVC, so a logger has MSVC's layout whichever
// compiler built it:
//   ILogger object: +0 its table pointer (IsEnabled, Write),
//                   +8 the pointer to its virtual-base table;
//   the shared base, at +8 + table[1]: its table pointer, then the count.
// MSVC gives these bytes to the plain declaration. GCC would place the base
// right after the table pointer and find it through an offset stored before
// the table, so outside MSVC the layout is spelled out: every logger built
// here looks to an MSVC caller like one built there, and the helpers below
// find the base of a logger built either way.
#pragma once

#include "OrvaBase.h"

namespace OrvaPlayer::Common {

class ISharedObject {
public:
    virtual uint32_t ORVA_CALL GetSharedCount() const = 0;     // slot 0
    virtual const wchar_t* ORVA_CALL GetTypeName() const = 0;  // slot 1
    virtual bool ORVA_CALL IsShared() const = 0;               // slot 2
    virtual void ORVA_CALL Destroy() = 0;                      // slot 3: frees the object

    // Changed only by interlocked increments and decrements.
    volatile LONG m_sharedCount = 1;

protected:
    ISharedObject() = default;
    ISharedObject(const ISharedObject&) = delete;
    ISharedObject& operator=(const ISharedObject&) = delete;
    ~ISharedObject() = default;
};
static_assert(sizeof(LONG) == 4, "the count is a 32-bit word");
static_assert(sizeof(ISharedObject) == 2 * sizeof(void*), "table pointer, then the count");

#if defined(_MSC_VER)

class ILogger : public virtual ISharedObject {
public:
    virtual bool ORVA_CALL IsEnabled(uint32_t level) = 0;  // slot 0
    virtual void ORVA_CALL Write(uint32_t level, const wchar_t* file, int32_t line,
                                 const wchar_t* function, const wchar_t* text) = 0;  // slot 1

protected:
    ~ILogger() = default;
};

inline ISharedObject* SharedBaseOf(ILogger* logger) { return logger; }

#else

namespace Detail {

// What MSVC writes into the virtual-base table of a bare ILogger: the
// table pointer's distance back to the object's start, then the base's
// distance from the table pointer.
inline constexpr int32_t kLoggerVirtualBaseTable[2] = {-static_cast<int32_t>(sizeof(void*)),
                                                       static_cast<int32_t>(sizeof(void*))};

// ILogger's own part: its table pointer, then the virtual-base table pointer.
class LoggerHead {
public:
    virtual bool ORVA_CALL IsEnabled(uint32_t level) = 0;  // slot 0
    virtual void ORVA_CALL Write(uint32_t level, const wchar_t* file, int32_t line,
                                 const wchar_t* function, const wchar_t* text) = 0;  // slot 1

protected:
    LoggerHead() = default;
    ~LoggerHead() = default;

private:
    const int32_t* m_virtualBaseTable = kLoggerVirtualBaseTable;
};

}  // namespace Detail

// The base follows the head, where the table says: +16 from the logger.
class ILogger : public Detail::LoggerHead, public ISharedObject {
protected:
    ILogger() = default;
    ~ILogger() = default;
};

// Through the virtual-base table, as MSVC code does: the base of a logger an
// MSVC host made need not sit where ours does.
inline ISharedObject* SharedBaseOf(ILogger* logger) {
    char* tablePointer = reinterpret_cast<char*>(logger) + sizeof(void*);
    const int32_t* table = *reinterpret_cast<const int32_t* const*>(tablePointer);
    return reinterpret_cast<ISharedObject*>(tablePointer + table[1]);
}

#endif

static_assert(sizeof(ILogger) == 4 * sizeof(void*), "MSVC's ILogger: two pointers, then the base");

// Reference helpers every logger user goes through.
inline void AddLoggerRef(ILogger* logger) { InterlockedIncrement(&SharedBaseOf(logger)->m_sharedCount); }

inline void ReleaseLoggerRef(ILogger* logger) {
    ISharedObject* base = SharedBaseOf(logger);
    if (InterlockedDecrement(&base->m_sharedCount) == 0) base->Destroy();
}

}  // namespace OrvaPlayer::Common
