// A fixed-capacity GUID-keyed store for the Microsoft-ABI programs: the
// values the module sets and reads (booleans, integers, doubles, GUIDs,
// objects). Strings are not kept. Single-threaded use only.
#pragma once

#include "IAttributes.h"
#include "SmallUnknown.h"

namespace MsAbi {

class SmallAttributes final : public SmallUnknown<OrvaPlayer::Common::IAttributes, OrvaPlayer::Common::IID_IAttributes> {
public:
    SmallAttributes() = default;

    int32_t ORVA_CALL SetBool(REFGUID key, bool value) override;
    int32_t ORVA_CALL SetUINT32(REFGUID key, uint32_t value) override;
    int32_t ORVA_CALL SetUINT64(REFGUID key, uint64_t value) override;
    int32_t ORVA_CALL SetDouble(REFGUID key, double value) override;
    int32_t ORVA_CALL SetGUID(REFGUID key, REFGUID value) override;
    int32_t ORVA_CALL SetString(REFGUID key, const wchar_t* value) override;
    int32_t ORVA_CALL SetUnknown(REFGUID key, IUnknown* value) override;
    int32_t ORVA_CALL GetBool(REFGUID key, bool* value) override;
    int32_t ORVA_CALL GetUINT32(REFGUID key, uint32_t* value) override;
    int32_t ORVA_CALL GetUINT64(REFGUID key, uint64_t* value) override;
    int32_t ORVA_CALL GetDouble(REFGUID key, double* value) override;
    int32_t ORVA_CALL GetUnknown(REFGUID key, REFIID iid, void** value) override;
    int32_t ORVA_CALL GetGUID(REFGUID key, GUID* value) override;
    int32_t ORVA_CALL GetString(REFGUID key, wchar_t* buffer, uint32_t capacity, uint32_t* length) override;
    bool ORVA_CALL HasKey(REFGUID key) override;
    int32_t ORVA_CALL DeleteItem(REFGUID key) override;
    int32_t ORVA_CALL Clear() override;
    uint32_t ORVA_CALL GetCount() override;
    int32_t ORVA_CALL CopyTo(IAttributes* destination) override;

private:
    enum class Kind { Bool, UInt32, UInt64, Double, Guid, Unknown };
    struct Item {
        GUID key;
        Kind kind;
        uint64_t number;  // bool, UINT32 and UINT64 values
        double real;
        GUID guid;
        IUnknown* object;  // one reference held
    };
    static constexpr uint32_t kCapacity = 32;

    ~SmallAttributes() override { Clear(); }
    // The item of that kind under `key`; null with the failure code otherwise.
    Item* Find(REFGUID key, Kind kind, int32_t* result);
    // The item for `key`, emptied and of that kind; null when the store is full.
    Item* Put(REFGUID key, Kind kind);
    int32_t PutNumber(REFGUID key, Kind kind, uint64_t value);
    static void Drop(Item& item);

    Item m_items[kCapacity] = {};
    uint32_t m_count = 0;
};

}  // namespace MsAbi
