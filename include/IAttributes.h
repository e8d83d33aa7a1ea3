// GUID-keyed attribute store of the host library. Getters and setters return
// 0 on success and a negative value on failure (a missing key, a value of
// another type).
#pragma once

#include "OrvaBase.h"

ORVA_INTERFACE_ID(OrvaPlayer::Common, IAttributes, "5C1E7A2D-3B9F-4E61-A07C-2F816D4B930E")

namespace OrvaPlayer::Common {

struct IAttributes : public IUnknown {
    virtual int32_t ORVA_CALL SetBool(REFGUID key, bool value) = 0;                  // slot 3
    virtual int32_t ORVA_CALL SetUINT32(REFGUID key, uint32_t value) = 0;            // slot 4
    virtual int32_t ORVA_CALL SetUINT64(REFGUID key, uint64_t value) = 0;            // slot 5
    virtual int32_t ORVA_CALL SetDouble(REFGUID key, double value) = 0;              // slot 6
    virtual int32_t ORVA_CALL SetGUID(REFGUID key, REFGUID value) = 0;               // slot 7
    virtual int32_t ORVA_CALL SetString(REFGUID key, const wchar_t* value) = 0;      // slot 8
    virtual int32_t ORVA_CALL SetUnknown(REFGUID key, IUnknown* value) = 0;          // slot 9
    virtual int32_t ORVA_CALL GetBool(REFGUID key, bool* value) = 0;                 // slot 10
    virtual int32_t ORVA_CALL GetUINT32(REFGUID key, uint32_t* value) = 0;           // slot 11
    virtual int32_t ORVA_CALL GetUINT64(REFGUID key, uint64_t* value) = 0;           // slot 12
    virtual int32_t ORVA_CALL GetDouble(REFGUID key, double* value) = 0;             // slot 13
    virtual int32_t ORVA_CALL GetUnknown(REFGUID key, REFIID iid, void** value) = 0;  // slot 14
    virtual int32_t ORVA_CALL GetGUID(REFGUID key, GUID* value) = 0;                 // slot 15
    // Copies at most `capacity` characters including the terminator; `length`
    // receives the string's length without it. Either output may be null.
    virtual int32_t ORVA_CALL GetString(REFGUID key, wchar_t* buffer, uint32_t capacity,
                                        uint32_t* length) = 0;  // slot 16
    virtual bool ORVA_CALL HasKey(REFGUID key) = 0;             // slot 17
    virtual int32_t ORVA_CALL DeleteItem(REFGUID key) = 0;      // slot 18
    virtual int32_t ORVA_CALL Clear() = 0;                      // slot 19
    virtual uint32_t ORVA_CALL GetCount() = 0;                  // slot 20
    virtual int32_t ORVA_CALL CopyTo(IAttributes* destination) = 0;  // slot 21
};

}  // namespace OrvaPlayer::Common
