// A player's own OrvaCommon.dll, written from the host guide's "The host
// library" alone and built by GCC against the installed SDK: its headers
// and lib/OrvaCommon.def. The SDK consumer runs with it in place of the
// stand-in, and StoreContract checks its store and buffers.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "OrvaCommon.h"

namespace {

using OrvaPlayer::Common::IAttributes;
using OrvaPlayer::Common::IMemoryBuffer;
using OrvaPlayer::Common::IMemoryBufferFactory;

// These are HRESULTs with the top bit set, so the cast makes them negative. Callers tell failure
// from success by the sign, as GetUnknown does with found < 0.
constexpr int32_t kMissing = static_cast<int32_t>(0x80070490);    // ERROR_NOT_FOUND
constexpr int32_t kOtherType = static_cast<int32_t>(0x8007065D);  // ERROR_DATATYPE_MISMATCH
constexpr int32_t kTooSmall = static_cast<int32_t>(0x8007007A);   // ERROR_INSUFFICIENT_BUFFER

// A reference count and QueryInterface for IUnknown and one interface.
template <class Interface, const GUID& Iid>
class Counted : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The output is already null at this point, so a refused interface leaves the caller no
        // stale pointer to release.
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, Iid)) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_count)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // Work from the returned count, not from m_count: once this reference is gone, another
        // thread may drop the last one and delete the object, so no member may be read after the
        // decrement.
        const LONG count = InterlockedDecrement(&m_count);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

protected:
    // Protected, so outside code ends an object through Release; virtual, so that "delete this" in
    // this base reaches the derived destructor, such as ~Store.
    virtual ~Counted() = default;

private:
    // Starts at 1: the creator owns the first reference, so no AddRef follows the new.
    LONG m_count = 1;
};

// One value of one type. Strings and objects are owned by the value.
struct Value {
    // The kind tells which union member holds the value, and the two must be set together: Discard
    // frees or releases by the kind alone.
    enum Kind { Bool, UInt32, UInt64, Double, Guid, String, Unknown } kind = Bool;
    union {
        bool flag;
        uint32_t u32;
        uint64_t u64;
        double real;
        GUID guid;
        wchar_t* text;
        IUnknown* object;
    };
    Value() : u64(0) {}
};

// Gives up what the value owns and resets it, so a second call on it does nothing. Copying a Value
// copies only its bits, pointer included, so exactly one of the copies may come here. Releasing an
// object can run its destructor, which is why the store calls this after letting go of its lock.
void Discard(Value& value) {
    if (value.kind == Value::String) std::free(value.text);
    if (value.kind == Value::Unknown && value.object) value.object->Release();
    value.kind = Value::Bool;
    value.u64 = 0;
}

// Keeps keys and values in two parallel arrays, unsorted and searched from the front, with each
// key in them at most once. Readers share the SRW lock, writers hold it alone. Such a lock is not
// recursive, so work that may come back into the store, such as a last Release or a
// QueryInterface, waits until it is free.
class Store final : public Counted<IAttributes, OrvaPlayer::Common::IID_IAttributes> {
public:
    Store() { InitializeSRWLock(&m_lock); }

    int32_t ORVA_CALL SetBool(REFGUID key, bool v) override {
        Value value;
        value.kind = Value::Bool;
        value.flag = v;
        return Put(key, value);
    }
    int32_t ORVA_CALL SetUINT32(REFGUID key, uint32_t v) override {
        Value value;
        value.kind = Value::UInt32;
        value.u32 = v;
        return Put(key, value);
    }
    int32_t ORVA_CALL SetUINT64(REFGUID key, uint64_t v) override {
        Value value;
        value.kind = Value::UInt64;
        value.u64 = v;
        return Put(key, value);
    }
    int32_t ORVA_CALL SetDouble(REFGUID key, double v) override {
        Value value;
        value.kind = Value::Double;
        value.real = v;
        return Put(key, value);
    }
    int32_t ORVA_CALL SetGUID(REFGUID key, REFGUID v) override {
        Value value;
        value.kind = Value::Guid;
        value.guid = v;
        return Put(key, value);
    }
    int32_t ORVA_CALL SetString(REFGUID key, const wchar_t* v) override {
        if (!v) return E_POINTER;
        Value value;
        value.kind = Value::String;
        // The terminator is copied too: L"four" takes 5 characters, which is 10 bytes with the
        // 2-byte wchar_t of Windows.
        const size_t bytes = (std::wcslen(v) + 1) * sizeof(wchar_t);
        value.text = static_cast<wchar_t*>(std::malloc(bytes));
        if (!value.text) return E_OUTOFMEMORY;
        std::memcpy(value.text, v, bytes);
        return Put(key, value);
    }
    int32_t ORVA_CALL SetUnknown(REFGUID key, IUnknown* v) override {
        if (!v) return E_POINTER;
        // This reference belongs to the value, and Put releases it if it can't store the value.
        // Setting the same object again works because the new reference is counted before the old
        // one is dropped.
        v->AddRef();
        Value value;
        value.kind = Value::Unknown;
        value.object = v;
        return Put(key, value);
    }

    int32_t ORVA_CALL GetBool(REFGUID key, bool* out) override {
        return Read(key, Value::Bool, out, [](const Value& v, bool* o) { *o = v.flag; });
    }
    int32_t ORVA_CALL GetUINT32(REFGUID key, uint32_t* out) override {
        return Read(key, Value::UInt32, out, [](const Value& v, uint32_t* o) { *o = v.u32; });
    }
    int32_t ORVA_CALL GetUINT64(REFGUID key, uint64_t* out) override {
        return Read(key, Value::UInt64, out, [](const Value& v, uint64_t* o) { *o = v.u64; });
    }
    int32_t ORVA_CALL GetDouble(REFGUID key, double* out) override {
        return Read(key, Value::Double, out, [](const Value& v, double* o) { *o = v.real; });
    }
    int32_t ORVA_CALL GetGUID(REFGUID key, GUID* out) override {
        return Read(key, Value::Guid, out, [](const Value& v, GUID* o) { *o = v.guid; });
    }
    int32_t ORVA_CALL GetUnknown(REFGUID key, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        IUnknown* object = nullptr;
        // The reference is added while the lock is still held; otherwise another thread could
        // delete the item and destroy the object before QueryInterface runs.
        const int32_t found =
            Read(key, Value::Unknown, &object, [](const Value& v, IUnknown** o) { (*o = v.object)->AddRef(); });
        if (found < 0) return found;
        // Asked outside the lock: the object may call back into the store.
        const HRESULT hr = object->QueryInterface(iid, out);
        // Drops the temporary reference from Read; on success the caller holds the one
        // QueryInterface added.
        object->Release();
        return hr;
    }
    int32_t ORVA_CALL GetString(REFGUID key, wchar_t* buffer, uint32_t capacity, uint32_t* length) override {
        AcquireSRWLockShared(&m_lock);
        int32_t result = 0;
        const Value* value = Find(key, &result);
        if (value && value->kind != Value::String) result = kOtherType;
        // A missing key has set kMissing by now, so a result of 0 also means that value is not
        // null and holds a string.
        if (result == 0) {
            const size_t size = std::wcslen(value->text);
            // Written before the capacity is tested, so a caller refused with kTooSmall still
            // learns how much room to bring.
            if (length) *length = static_cast<uint32_t>(size);
            // Room is needed for the terminator: "hello" has size 5, so capacity 5 is refused (6 >
            // 5) and capacity 6 is enough. A null buffer skips this test and asks for the length
            // alone.
            if (buffer && size + 1 > capacity) result = kTooSmall;
            if (buffer && result == 0) std::wmemcpy(buffer, value->text, size + 1);
        }
        ReleaseSRWLockShared(&m_lock);
        return result;
    }

    bool ORVA_CALL HasKey(REFGUID key) override {
        AcquireSRWLockShared(&m_lock);
        int32_t result = 0;
        const bool has = Find(key, &result) != nullptr;
        ReleaseSRWLockShared(&m_lock);
        return has;
    }
    int32_t ORVA_CALL DeleteItem(REFGUID key) override {
        Value removed;
        int32_t result = kMissing;
        AcquireSRWLockExclusive(&m_lock);
        for (size_t i = 0; i < m_count; ++i) {
            if (IsEqualGUID(m_keys[i], key)) {
                removed = m_values[i];
                // The last item fills the gap, so the arrays stay dense without shifting, but the
                // order of items changes. With keys A, B, C, deleting A leaves C, B. If the
                // deleted item is the last, it is copied onto itself.
                m_keys[i] = m_keys[m_count - 1];
                m_values[i] = m_values[m_count - 1];
                --m_count;
                result = 0;
                break;
            }
        }
        ReleaseSRWLockExclusive(&m_lock);
        // For a missing key this is still the empty Bool value, and nothing is released.
        Discard(removed);
        return result;
    }
    int32_t ORVA_CALL Clear() override {
        AcquireSRWLockExclusive(&m_lock);
        // The arrays are detached under the lock and emptied after it. Other threads see an empty
        // store at once, and an object released below may call the store again.
        GUID* keys = m_keys;
        Value* values = m_values;
        const size_t count = m_count;
        m_keys = nullptr;
        m_values = nullptr;
        // The capacity must go to zero with the pointers, so that the next Put allocates afresh
        // instead of writing through null.
        m_count = m_capacity = 0;
        ReleaseSRWLockExclusive(&m_lock);
        for (size_t i = 0; i < count; ++i) Discard(values[i]);
        std::free(keys);
        std::free(values);
        return 0;
    }
    uint32_t ORVA_CALL GetCount() override {
        AcquireSRWLockShared(&m_lock);
        const size_t count = m_count;
        ReleaseSRWLockShared(&m_lock);
        return static_cast<uint32_t>(count);
    }
    int32_t ORVA_CALL CopyTo(IAttributes* other) override {
        if (!other) return E_POINTER;
        if (other == this) return 0;
        // A snapshot taken under the lock, written into `other` after it.
        AcquireSRWLockShared(&m_lock);
        const size_t count = m_count;
        // One element more than needed, since malloc may answer a request for zero bytes with
        // null, and an empty store would then look like a lack of memory.
        GUID* keys = static_cast<GUID*>(std::malloc((count + 1) * sizeof(GUID)));
        Value* values = static_cast<Value*>(std::malloc((count + 1) * sizeof(Value)));
        if (keys && values) {
            for (size_t i = 0; i < count; ++i) {
                keys[i] = m_keys[i];
                values[i] = m_values[i];
                // The line above copied only the pointer. The snapshot needs its own text and its
                // own reference, because the store's item may be replaced as soon as the lock is
                // released. A failed _wcsdup leaves null, reported below as E_OUTOFMEMORY.
                if (values[i].kind == Value::String) values[i].text = _wcsdup(m_values[i].text);
                if (values[i].kind == Value::Unknown) values[i].object->AddRef();
            }
        }
        ReleaseSRWLockShared(&m_lock);
        int32_t result = keys && values ? 0 : E_OUTOFMEMORY;
        for (size_t i = 0; keys && values && i < count; ++i) {
            const Value& v = values[i];
            int32_t set = 0;
            switch (v.kind) {
                case Value::Bool: set = other->SetBool(keys[i], v.flag); break;
                case Value::UInt32: set = other->SetUINT32(keys[i], v.u32); break;
                case Value::UInt64: set = other->SetUINT64(keys[i], v.u64); break;
                case Value::Double: set = other->SetDouble(keys[i], v.real); break;
                case Value::Guid: set = other->SetGUID(keys[i], v.guid); break;
                case Value::String: set = v.text ? other->SetString(keys[i], v.text) : E_OUTOFMEMORY; break;
                case Value::Unknown: set = other->SetUnknown(keys[i], v.object); break;
            }
            // The first failure is the one returned, but the remaining items are still tried, so
            // `other` may be partly filled when an error comes back.
            if (result == 0 && set < 0) result = set;
        }
        for (size_t i = 0; keys && values && i < count; ++i) Discard(values[i]);
        std::free(keys);
        std::free(values);
        return result;
    }

private:
    ~Store() override { Clear(); }

    // Under the lock.
    const Value* Find(REFGUID key, int32_t* result) const {
        for (size_t i = 0; i < m_count; ++i) {
            if (IsEqualGUID(m_keys[i], key)) {
                *result = 0;
                // Points into m_values, which a later Put may move with realloc, so the pointer is
                // good only while the lock is held.
                return &m_values[i];
            }
        }
        *result = kMissing;
        return nullptr;
    }

    template <class T, class Copy>
    int32_t Read(REFGUID key, Value::Kind kind, T* out, Copy copy) {
        // Shared by the typed getters: `copy` runs under the lock, and only when the key exists
        // with the wanted kind. On failure *out keeps what the caller had in it.
        if (!out) return E_POINTER;
        AcquireSRWLockShared(&m_lock);
        int32_t result = 0;
        const Value* value = Find(key, &result);
        if (value && value->kind != kind) result = kOtherType;
        if (result == 0) copy(*value, out);
        ReleaseSRWLockShared(&m_lock);
        return result;
    }

    // Takes `value` over; what it replaces is discarded after the lock.
    int32_t Put(REFGUID key, Value value) {
        Value replaced;
        int32_t result = 0;
        AcquireSRWLockExclusive(&m_lock);
        // An index equal to m_count means "not found, append". Keys are unique, so the loop can
        // set it only once.
        size_t at = m_count;
        for (size_t i = 0; i < m_count; ++i) {
            if (IsEqualGUID(m_keys[i], key)) at = i;
        }
        if (at == m_count && m_count == m_capacity) {
            // Grows 8, 16, 32 and so on: the ninth key finds count and capacity both 8 and asks
            // for 16. Replacing an existing key never grows the arrays.
            const size_t capacity = m_capacity ? m_capacity * 2 : 8;
            GUID* keys = static_cast<GUID*>(std::realloc(m_keys, capacity * sizeof(GUID)));
            // Stored at once because realloc has already freed the old block. If the values then
            // fail to grow, m_capacity stays as it was: the larger key array does no harm and the
            // next Put tries both again.
            if (keys) m_keys = keys;
            Value* values = keys ? static_cast<Value*>(std::realloc(m_values, capacity * sizeof(Value))) : nullptr;
            if (values) {
                m_values = values;
                m_capacity = capacity;
            } else {
                result = E_OUTOFMEMORY;
            }
        }
        if (result == 0) {
            if (at == m_count) {
                m_keys[m_count++] = key;
            } else {
                replaced = m_values[at];
            }
            m_values[at] = value;
        } else {
            // The value was handed over, so a failed Put must discard it too; otherwise its string
            // or reference would leak.
            replaced = value;
        }
        ReleaseSRWLockExclusive(&m_lock);
        Discard(replaced);
        return result;
    }

    SRWLOCK m_lock;
    GUID* m_keys = nullptr;
    Value* m_values = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
};

class Buffer final : public Counted<IMemoryBuffer, OrvaPlayer::Common::IID_IMemoryBuffer> {
public:
    static Buffer* Make(const void* data, uint32_t size) {
        // Zeroed memory is what makes CreateBuffer, which passes no data, return zeros. Size 0
        // still allocates one byte, so GetData has a block to point to.
        void* bytes = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
        if (!bytes) return nullptr;
        if (data && size) std::memcpy(bytes, data, size);
        Buffer* buffer = new (std::nothrow) Buffer(static_cast<uint8_t*>(bytes), size);
        // The block belongs to the Buffer only once that exists; until then it has to be freed
        // here.
        if (!buffer) HeapFree(GetProcessHeap(), 0, bytes);
        return buffer;
    }
    uint8_t* ORVA_CALL GetData() override { return m_bytes; }
    uint32_t ORVA_CALL GetSize() override { return m_size; }

private:
    Buffer(uint8_t* bytes, uint32_t size) : m_bytes(bytes), m_size(size) {}
    ~Buffer() override { HeapFree(GetProcessHeap(), 0, m_bytes); }

    uint8_t* m_bytes;
    uint32_t m_size;
};

class BufferFactory final : public Counted<IMemoryBufferFactory, OrvaPlayer::Common::IID_IMemoryBufferFactory> {
public:
    int32_t ORVA_CALL CreateBuffer(uint32_t size, IMemoryBuffer** out) override {
        return CreateBufferWithData(nullptr, size, out);
    }
    int32_t ORVA_CALL CreateBufferCopy(IMemoryBuffer* source, IMemoryBuffer** out) override {
        if (!source) return E_POINTER;
        return CreateBufferWithData(source->GetData(), source->GetSize(), out);
    }
    int32_t ORVA_CALL CreateBufferWithData(const void* data, uint32_t size, IMemoryBuffer** out) override {
        if (!out) return E_POINTER;
        *out = Buffer::Make(data, size);
        // Make returns null when either allocation fails, so the caller's output is null together
        // with the error.
        return *out ? 0 : E_OUTOFMEMORY;
    }

private:
    ~BufferFactory() override = default;
};

}  // namespace

namespace OrvaPlayer::Common {

void OnFatalError(const wchar_t* file, int32_t line, const wchar_t* function) {
    std::fwprintf(stderr, L"player common: fatal error at %ls(%d) in %ls\n", file ? file : L"?", line,
                  function ? function : L"?");
    // TerminateProcess runs no exit handlers and flushes no C streams, so the message has to be
    // out before it.
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 70);
    std::abort();
}

void CreateAttributes(IAttributes** store) {
    if (!store) return;
    *store = new (std::nothrow) Store();
    if (!*store) OnFatalError(L"PlayerCommon", __LINE__, L"CreateAttributes");  // the module needs one
}

void CreateMemoryBufferFactory(IMemoryBufferFactory** factory, ILogger*) {
    // The logger is ignored, so a null one works. Without memory the output is null, and no fatal
    // error is raised as in CreateAttributes.
    if (factory) *factory = new (std::nothrow) BufferFactory();
}

}  // namespace OrvaPlayer::Common
