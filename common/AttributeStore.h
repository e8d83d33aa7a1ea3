// A thread-safe GUID-keyed store of typed values.
#pragma once

#include "common/HostUnknown.h"

#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "IAttributes.h"

namespace OrvaPlayer::Common {

// An instance starts with a count of 1 that belongs to its creator, and the Release that reaches 0
// deletes it. Calls from several threads are serialised by m_lock, but two calls in a row are not
// one step: a key seen by HasKey may be gone before the Get that follows.
class AttributeStore final : public HostUnknown<IAttributes, IID_IAttributes> {
public:
    AttributeStore() = default;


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
    // IUnknown values hold one reference each.
    struct UnknownRef {
        // Null after the reference has been moved out; the destructor then has nothing to release.
        IUnknown* p = nullptr;
        explicit UnknownRef(IUnknown* q) : p(q) { if (p) p->AddRef(); }
        UnknownRef(const UnknownRef& o) : p(o.p) { if (p) p->AddRef(); }
        // Moves hand the reference over without touching the object, so
        // values can leave the store's lock before anything is released.
        UnknownRef(UnknownRef&& o) noexcept : p(o.p) { o.p = nullptr; }
        // The copy takes its reference before the old one is dropped, so assigning an object to
        // itself cannot bring its count to 0 on the way.
        UnknownRef& operator=(const UnknownRef& o) {
            UnknownRef copy(o);
            std::swap(p, copy.p);
            return *this;
        }
        // The old reference is not released here: it passes to `o` and goes when `o` is destroyed.
        UnknownRef& operator=(UnknownRef&& o) noexcept {
            std::swap(p, o.p);
            return *this;
        }
        ~UnknownRef() { if (p) p->Release(); }
    };
    using Value = std::variant<bool, uint32_t, uint64_t, double, GUID, std::wstring, UnknownRef>;
    struct Item {
        GUID key;
        Value value;
    };

    // Private, so outside code has to end an instance through Release.
    ~AttributeStore() override = default;
    int32_t Set(REFGUID key, Value value);
    // Defined in the .cpp, so it can be instantiated only there, by the typed getters.
    template <class T>
    int32_t Get(REFGUID key, T* value);
    Item* Find(REFGUID key);

    std::mutex m_lock;
    // Keys are unique and stay in the order they were first set; replacing a value keeps its
    // place.
    std::vector<Item> m_items;
};

}  // namespace OrvaPlayer::Common
