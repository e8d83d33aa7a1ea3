/*
 * Keeps typed values under GUID keys in one unsorted vector guarded by a single mutex. The typed
 * setters build a variant and pass it to Set; the getters other than GetUnknown use Get, which
 * copies a value out only if the key holds exactly the type asked for. GetUnknown and CopyTo take
 * copies under the lock and make their outside calls after it, since such a call may come back
 * into the store and the mutex is not recursive.
 */
#include "common/AttributeStore.h"

#include <cwchar>
#include <new>

namespace OrvaPlayer::Common {

namespace {
constexpr int32_t kNotFound = static_cast<int32_t>(0xC00D36E6);    // no such key
constexpr int32_t kWrongType = static_cast<int32_t>(0xC00D36E7);   // key holds another type
constexpr int32_t kSmallBuffer = static_cast<int32_t>(0x8007007A); // string does not fit

// No exception leaves a slot: an allocation that fails is E_OUTOFMEMORY.
template <class Body>
int32_t WithoutThrowing(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
}  // namespace

// The caller must hold m_lock, and the pointer is good only until m_items next changes. Set does
// not add a key twice, so the first match is the only one.
AttributeStore::Item* AttributeStore::Find(REFGUID key) {
    for (Item& item : m_items) {
        if (IsEqualGUID(item.key, key)) return &item;
    }
    return nullptr;
}

int32_t AttributeStore::Set(REFGUID key, Value value) {
    return WithoutThrowing([&] {
        std::lock_guard<std::mutex> guard(m_lock);
        // An existing key takes the new value even when the type differs: after SetUINT32 over a
        // string, GetString gives kWrongType.
        if (Item* item = Find(key)) {
            // `value` takes the replaced one, released after the lock: its
            // release may call back into this store.
            std::swap(item->value, value);
        } else {
            // If the vector grows here its items are moved, not copied, because their moves are
            // noexcept; no stored object sees AddRef or Release under the lock.
            m_items.push_back(Item{key, std::move(value)});
        }
        return 0;
    });
}

template <class T>
int32_t AttributeStore::Get(REFGUID key, T* value) {
    if (!value) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    Item* item = Find(key);
    if (!item) return kNotFound;
    const T* stored = std::get_if<T>(&item->value);
    if (!stored) return kWrongType;
    *value = *stored;
    return 0;
}

int32_t AttributeStore::SetBool(REFGUID key, bool value) { return Set(key, value); }
int32_t AttributeStore::SetUINT32(REFGUID key, uint32_t value) { return Set(key, value); }
int32_t AttributeStore::SetUINT64(REFGUID key, uint64_t value) { return Set(key, value); }
int32_t AttributeStore::SetDouble(REFGUID key, double value) { return Set(key, value); }
int32_t AttributeStore::SetGUID(REFGUID key, REFGUID value) { return Set(key, GUID(value)); }

int32_t AttributeStore::SetString(REFGUID key, const wchar_t* value) {
    if (!value) return E_POINTER;
    // The outer wrapper covers building the wstring, which can throw before Set and its own
    // wrapper are entered.
    return WithoutThrowing([&] { return Set(key, std::wstring(value)); });
}

int32_t AttributeStore::SetUnknown(REFGUID key, IUnknown* value) {
    // Refusing null here means a stored UnknownRef has an object, so GetUnknown calls through it
    // without a check.
    if (!value) return E_POINTER;
    return Set(key, UnknownRef(value));
}

int32_t AttributeStore::GetBool(REFGUID key, bool* value) { return Get(key, value); }
int32_t AttributeStore::GetUINT32(REFGUID key, uint32_t* value) { return Get(key, value); }
int32_t AttributeStore::GetUINT64(REFGUID key, uint64_t* value) { return Get(key, value); }
int32_t AttributeStore::GetDouble(REFGUID key, double* value) { return Get(key, value); }
int32_t AttributeStore::GetGUID(REFGUID key, GUID* value) { return Get(key, value); }

int32_t AttributeStore::GetUnknown(REFGUID key, REFIID iid, void** value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Declared outside the block so that this extra reference outlives the lock: the object stays
    // alive through QueryInterface even if another thread deletes the key meanwhile.
    UnknownRef stored(nullptr);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Item* item = Find(key);
        if (!item) return kNotFound;
        const UnknownRef* ref = std::get_if<UnknownRef>(&item->value);
        if (!ref) return kWrongType;
        stored = *ref;
    }
    // Outside the lock: the object's QueryInterface may call back into us.
    return stored.p->QueryInterface(iid, value);
}

// Sizes count wchar_t. For the text "abc", *length receives 3, without the terminator, and the
// buffer needs a capacity of 4; a capacity of 3 gives kSmallBuffer with *length set and the buffer
// untouched. A null buffer asks for the length alone.
int32_t AttributeStore::GetString(REFGUID key, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
    std::wstring text;
    int32_t result = WithoutThrowing([&] { return Get(key, &text); });
    if (result < 0) return result;
    if (length) *length = static_cast<uint32_t>(text.size());
    if (!buffer) return 0;
    if (capacity < text.size() + 1) return kSmallBuffer;
    wmemcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

bool AttributeStore::HasKey(REFGUID key) {
    std::lock_guard<std::mutex> guard(m_lock);
    return Find(key) != nullptr;
}

int32_t AttributeStore::DeleteItem(REFGUID key) {
    Value removed;  // released after the lock, as in Set
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (IsEqualGUID(it->key, key)) {
            // The slot keeps only a moved-from value, so shifting the later items down over it
            // releases nothing under the lock.
            removed = std::move(it->value);
            m_items.erase(it);
            return 0;
        }
    }
    return kNotFound;
}

int32_t AttributeStore::Clear() {
    std::vector<Item> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        dropped.swap(m_items);
    }
    return 0;  // the values (and their references) go outside the lock
}

uint32_t AttributeStore::GetCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<uint32_t>(m_items.size());
}

// Works from a snapshot, so this store's lock is free while the destination's setters run, and two
// stores copying into each other do not wait on each other's locks. The first setter that fails
// ends the copy; items already set are not taken back.
int32_t AttributeStore::CopyTo(IAttributes* destination) {
    if (!destination) return E_POINTER;
    if (destination == this) return 0;
    std::vector<Item> items;
    const int32_t copied = WithoutThrowing([&] {
        std::lock_guard<std::mutex> guard(m_lock);
        items = m_items;
        return 0;
    });
    if (copied < 0) return copied;
    for (const Item& item : items) {
        int32_t result = std::visit(
            [&](const auto& value) -> int32_t {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>) return destination->SetBool(item.key, value);
                else if constexpr (std::is_same_v<T, uint32_t>) return destination->SetUINT32(item.key, value);
                else if constexpr (std::is_same_v<T, uint64_t>) return destination->SetUINT64(item.key, value);
                else if constexpr (std::is_same_v<T, double>) return destination->SetDouble(item.key, value);
                else if constexpr (std::is_same_v<T, GUID>) return destination->SetGUID(item.key, value);
                else if constexpr (std::is_same_v<T, std::wstring>) return destination->SetString(item.key, value.c_str());
                else return destination->SetUnknown(item.key, value.p);
            },
            item.value);
        if (result < 0) return result;
    }
    return 0;
}

}  // namespace OrvaPlayer::Common
