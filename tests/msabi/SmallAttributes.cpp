/*
 * Stores typed values in a flat array searched from the front by GUID, with the live items always
 * in the first m_count slots. Setters go through Put, which reuses the key's slot or appends one,
 * so a key occurs once; typed getters go through Find, which also demands the stored kind. Each
 * stored object carries one reference, given back when its item is overwritten, deleted or
 * cleared. Results are HRESULT-style codes, 0 for success and negative for failure.
 */
#include "SmallAttributes.h"

namespace MsAbi {

namespace {
// The cast makes both codes negative, which is what lets CopyTo recognise failure with a test for
// below zero.
constexpr int32_t kNotFound = static_cast<int32_t>(0xC00D36E6);
constexpr int32_t kWrongType = static_cast<int32_t>(0xC00D36E7);
}  // namespace

SmallAttributes::Item* SmallAttributes::Find(REFGUID key, Kind kind, int32_t* result) {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (IsEqualGUID(m_items[i].key, key)) {
            *result = m_items[i].kind == kind ? 0 : kWrongType;
            // The search ends at the first match even if the kind is wrong, since no second item
            // can have the same key.
            return *result == 0 ? &m_items[i] : nullptr;
        }
    }
    *result = kNotFound;
    return nullptr;
}

void SmallAttributes::Drop(Item& item) {
    // Leaves the slot itself in place; the caller refills it, moves another item over it or resets
    // the count.
    if (item.kind == Kind::Unknown && item.object) item.object->Release();
    item.object = nullptr;
}

SmallAttributes::Item* SmallAttributes::Put(REFGUID key, Kind kind) {
    Item* item = nullptr;
    for (uint32_t i = 0; i < m_count && !item; ++i) {
        if (IsEqualGUID(m_items[i].key, key)) item = &m_items[i];
    }
    if (item) {
        // The old object has to be released before the slot is reset below, which wipes the only
        // pointer to it.
        Drop(*item);
    } else {
        // Only a new key needs room: a full store of 32 still accepts a new value, or a new kind,
        // for a key it already has.
        if (m_count == kCapacity) return nullptr;
        item = &m_items[m_count++];
    }
    *item = Item{};
    item->key = key;
    item->kind = kind;
    return item;
}

int32_t SmallAttributes::PutNumber(REFGUID key, Kind kind, uint64_t value) {
    Item* item = Put(key, kind);
    if (!item) return E_OUTOFMEMORY;
    item->number = value;
    return 0;
}

int32_t SmallAttributes::SetBool(REFGUID key, bool value) { return PutNumber(key, Kind::Bool, value ? 1 : 0); }
int32_t SmallAttributes::SetUINT32(REFGUID key, uint32_t value) { return PutNumber(key, Kind::UInt32, value); }
int32_t SmallAttributes::SetUINT64(REFGUID key, uint64_t value) { return PutNumber(key, Kind::UInt64, value); }

int32_t SmallAttributes::SetDouble(REFGUID key, double value) {
    Item* item = Put(key, Kind::Double);
    if (!item) return E_OUTOFMEMORY;
    item->real = value;
    return 0;
}

int32_t SmallAttributes::SetGUID(REFGUID key, REFGUID value) {
    Item* item = Put(key, Kind::Guid);
    if (!item) return E_OUTOFMEMORY;
    item->guid = value;
    return 0;
}

// Refuses every string without touching the store, so an earlier value under the key stays.
int32_t SmallAttributes::SetString(REFGUID, const wchar_t*) { return E_NOTIMPL; }

int32_t SmallAttributes::SetUnknown(REFGUID key, IUnknown* value) {
    // Null is refused so that GetUnknown can call through a stored object without testing it.
    if (!value) return E_POINTER;
    Item* item = Put(key, Kind::Unknown);
    if (!item) return E_OUTOFMEMORY;
    value->AddRef();
    item->object = value;
    return 0;
}

int32_t SmallAttributes::GetBool(REFGUID key, bool* value) {
    if (!value) return E_POINTER;
    int32_t result = 0;
    // On a missing key or another kind the caller's variable keeps its old value; only the
    // returned code tells.
    if (Item* item = Find(key, Kind::Bool, &result)) *value = item->number != 0;
    return result;
}

int32_t SmallAttributes::GetUINT32(REFGUID key, uint32_t* value) {
    if (!value) return E_POINTER;
    int32_t result = 0;
    if (Item* item = Find(key, Kind::UInt32, &result)) *value = static_cast<uint32_t>(item->number);
    return result;
}

int32_t SmallAttributes::GetUINT64(REFGUID key, uint64_t* value) {
    if (!value) return E_POINTER;
    int32_t result = 0;
    if (Item* item = Find(key, Kind::UInt64, &result)) *value = item->number;
    return result;
}

int32_t SmallAttributes::GetDouble(REFGUID key, double* value) {
    if (!value) return E_POINTER;
    int32_t result = 0;
    if (Item* item = Find(key, Kind::Double, &result)) *value = item->real;
    return result;
}

int32_t SmallAttributes::GetUnknown(REFGUID key, REFIID iid, void** value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    int32_t result = 0;
    Item* item = Find(key, Kind::Unknown, &result);
    // The reference the caller receives comes from QueryInterface; the store keeps its own. An
    // unsupported interface returns that call's error.
    return item ? item->object->QueryInterface(iid, value) : result;
}

int32_t SmallAttributes::GetGUID(REFGUID key, GUID* value) {
    if (!value) return E_POINTER;
    int32_t result = 0;
    if (Item* item = Find(key, Kind::Guid, &result)) *value = item->guid;
    return result;
}

int32_t SmallAttributes::GetString(REFGUID, wchar_t*, uint32_t, uint32_t*) { return E_NOTIMPL; }

bool SmallAttributes::HasKey(REFGUID key) {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (IsEqualGUID(m_items[i].key, key)) return true;
    }
    return false;
}

int32_t SmallAttributes::DeleteItem(REFGUID key) {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (IsEqualGUID(m_items[i].key, key)) {
            Drop(m_items[i]);
            // The last item fills the gap, so order is not kept: deleting the first of three
            // leaves the third in slot 0 and a count of 2. The object's reference moves with the
            // copy, and the stale slot past the end is reset by Put without a release.
            m_items[i] = m_items[--m_count];
            return 0;
        }
    }
    return kNotFound;
}

int32_t SmallAttributes::Clear() {
    // Drop also nulls each pointer, and the count becomes 0, so the destructor's call after an
    // explicit Clear releases nothing twice.
    for (uint32_t i = 0; i < m_count; ++i) Drop(m_items[i]);
    m_count = 0;
    return 0;
}

uint32_t SmallAttributes::GetCount() { return m_count; }

int32_t SmallAttributes::CopyTo(IAttributes* destination) {
    if (!destination) return E_POINTER;
    // Copying onto itself would only rewrite the same values.
    if (destination == this) return 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        const Item& item = m_items[i];
        int32_t result = 0;
        switch (item.kind) {
            case Kind::Bool: result = destination->SetBool(item.key, item.number != 0); break;
            case Kind::UInt32: result = destination->SetUINT32(item.key, static_cast<uint32_t>(item.number)); break;
            case Kind::UInt64: result = destination->SetUINT64(item.key, item.number); break;
            case Kind::Double: result = destination->SetDouble(item.key, item.real); break;
            case Kind::Guid: result = destination->SetGUID(item.key, item.guid); break;
            case Kind::Unknown: result = destination->SetUnknown(item.key, item.object); break;
        }
        // Items are merged into what the destination already has, and those copied before a
        // failure stay. If it is another store like this with 30 items, five new keys give two
        // copies and then E_OUTOFMEMORY.
        if (result < 0) return result;
    }
    return 0;
}

}  // namespace MsAbi
