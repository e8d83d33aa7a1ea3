// Checks the OrvaCommon.dll beside it against the host guide's "The host
// library": the attribute store's boundary cases, memory buffers, and an
// OnFatalError that never returns. The functions are found by the MSVC
// names the module imports, as the loader finds them for the module.
// Prints "store contract: OK" when every check holds.
//   StoreContract.exe          the checks
//   StoreContract.exe fatal    calls OnFatalError (run by the checks)
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "OrvaCommon.h"

namespace {

using OrvaPlayer::Common::IAttributes;
using OrvaPlayer::Common::IMemoryBuffer;
using OrvaPlayer::Common::IMemoryBufferFactory;

int g_failures = 0;

// Counts a failure and carries on, so one run reports every check that fails. Code that would use
// a null result must therefore test it again after the Check.
void Check(bool ok, const char* what) {
    if (!ok) {
        ++g_failures;
        std::printf("FAIL: %s\n", what);
    }
}

using FatalFunction = void (*)(const wchar_t*, int32_t, const wchar_t*);
using AttributesFunction = void (*)(IAttributes**);
using BufferFactoryFunction = void (*)(IMemoryBufferFactory**, OrvaPlayer::Common::ILogger*);

// Set first thing in main; Export depends on it.
HMODULE g_library = nullptr;
template <class Function>
Function Export(const char* name) {
    // A name that isn't exported gives a null pointer, which callers test before the call. The
    // step through void* avoids GCC's warning about casts between unlike function types.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(g_library, name)));
}

// The three keys differ only in the last digit of Data1, so a store that compared just part of a
// GUID would mix them up.
constexpr GUID kKey = {0x0C0FFEE0, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr GUID kOtherKey = {0x0C0FFEE1, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr GUID kThirdKey = {0x0C0FFEE2, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

IAttributes* NewStore() {
    // Looked up once, at the first call, so the library must be loaded before that.
    static const auto create =
        Export<AttributesFunction>("?CreateAttributes@Common@OrvaPlayer@@YAXPEAPEAUIAttributes@12@@Z");
    IAttributes* store = nullptr;
    if (create) create(&store);
    return store;
}

// An object that counts its references, to see what the store keeps.
class Probe final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    // Counts only and never deletes, because the probe lives on the stack. The initial 1 stands
    // for the test itself, and anything above it is held by a store or a caller.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    std::atomic<ULONG> references{1};
};

void CheckStrings(IAttributes* store) {
    // name | text | capacity | accepted
    const struct {
        const char* what;
        const wchar_t* text;
        uint32_t capacity;
        bool accepted;
    } cases[] = {
        {"a buffer with room for the terminator takes the text", L"hello", 6, true},
        {"a buffer of exactly the text's length is refused", L"hello", 5, false},
        {"a buffer one short of the text is refused", L"hello", 4, false},
        {"a larger buffer takes the text", L"hello", 16, true},
        {"an empty text fits a buffer of one", L"", 1, true},
        {"an empty text does not fit a buffer of none", L"", 0, false},
    };
    for (const auto& c : cases) {
        Check(store->SetString(kKey, c.text) == 0, "SetString");
        wchar_t buffer[16];
        // Filled with a marker so that characters written beyond the allowed capacity show up. The
        // capacities in the table go up to 16, the size of this buffer.
        std::wmemset(buffer, L'#', 16);
        uint32_t length = 999;
        const int32_t result = store->GetString(kKey, buffer, c.capacity, &length);
        const size_t size = std::wcslen(c.text);
        // For "hello" the size is 5: capacity 6 must succeed, while 5 and 4 must give a negative
        // result.
        Check(c.accepted ? result == 0 : result < 0, c.what);
        if (c.accepted) Check(std::wcscmp(buffer, c.text) == 0, c.what);
        // A refused copy writes nothing the caller did not give room for.
        if (!c.accepted) Check(buffer[c.capacity] == L'#', c.what);
        if (result == 0) Check(length == size, "the length is the text's, without the terminator");
    }
    uint32_t length = 0;
    Check(store->SetString(kKey, L"four") == 0 && store->GetString(kKey, nullptr, 0, &length) == 0 && length == 4,
          "without a buffer GetString gives the length alone");
    // The array is changed after SetString, so a store that kept the pointer would return "gone"
    // instead of "mine".
    wchar_t copy[8] = {};
    std::wcscpy(copy, L"mine");
    Check(store->SetString(kKey, copy) == 0, "SetString");
    std::wcscpy(copy, L"gone");
    wchar_t buffer[8] = {};
    Check(store->GetString(kKey, buffer, 8, nullptr) == 0 && std::wcscmp(buffer, L"mine") == 0,
          "SetString copies the text");
}

void CheckTypedKeys(IAttributes* store) {
    // Earlier checks leave kKey behind, and the counts below hold only from an empty store.
    Check(store->Clear() == 0 && store->GetCount() == 0, "Clear empties the store");
    Check(!store->HasKey(kKey), "HasKey is false for a key never set");
    // Values other than zero and false, so that a getter which clears its output on failure is
    // caught.
    uint32_t u32 = 7;
    bool flag = true;
    Check(store->GetUINT32(kKey, &u32) < 0 && u32 == 7, "a missing key is refused and the output left alone");
    Check(store->SetUINT32(kKey, 90) == 0 && store->HasKey(kKey), "HasKey after SetUINT32");
    Check(store->GetBool(kKey, &flag) < 0 && flag, "another type is refused and the output left alone");
    Check(store->GetUINT32(kKey, &u32) == 0 && u32 == 90, "GetUINT32 gives what was set");
    Check(store->SetBool(kKey, false) == 0 && store->GetCount() == 1, "setting a key again replaces it");
    // kKey held a UINT32 of 90 until the SetBool above; reading it as UINT32 must now fail, as a
    // key has one type at a time.
    Check(store->GetUINT32(kKey, &u32) < 0 && store->GetBool(kKey, &flag) == 0 && !flag,
          "the replaced value's type is gone with it");
    uint64_t u64 = 0;
    double real = 0;
    GUID guid = {};
    // Bit 40 lies outside the low 32 bits, so a store that cut the value to 32 bits would return
    // 0.
    Check(store->SetUINT64(kOtherKey, 1ull << 40) == 0 && store->GetUINT64(kOtherKey, &u64) == 0 && u64 == 1ull << 40,
          "UINT64 values keep all their bits");
    Check(store->SetDouble(kOtherKey, 0.25) == 0 && store->GetDouble(kOtherKey, &real) == 0 && real == 0.25,
          "double values");
    Check(store->SetGUID(kOtherKey, kKey) == 0 && store->GetGUID(kOtherKey, &guid) == 0 && IsEqualGUID(guid, kKey),
          "GUID values");
    Check(store->DeleteItem(kOtherKey) == 0 && !store->HasKey(kOtherKey) && store->HasKey(kKey) &&
              store->GetCount() == 1,
          "DeleteItem removes that key alone");
    Check(store->DeleteItem(kOtherKey) < 0, "deleting a missing key is refused");
    Check(store->Clear() == 0 && !store->HasKey(kKey) && store->GetCount() == 0, "Clear removes every key");
}

void CheckObjectsAndCopies(IAttributes* store) {
    Probe probe;
    // Two references: the probe's own and the store's.
    Check(store->SetUnknown(kKey, &probe) == 0 && probe.references == 2, "SetUnknown keeps a reference");
    IUnknown* back = nullptr;
    Check(store->GetUnknown(kKey, IID_IUnknown, reinterpret_cast<void**>(&back)) == 0 && back == &probe,
          "GetUnknown asks the stored object");
    // GetUnknown gave a reference of its own; without this Release the counts checked below would
    // be one too high.
    if (back) back->Release();
    // Starts as a non-null pointer, so the check can see that GetUnknown sets it to null on
    // refusal.
    void* none = &probe;
    Check(store->GetUnknown(kKey, OrvaPlayer::Common::IID_IAttributes, &none) == static_cast<int32_t>(E_NOINTERFACE) &&
              !none,
          "GetUnknown answers the object's refusal with a null output");

    IAttributes* other = NewStore();
    // kThirdKey exists only in the second store and kKey in both, with another type there, so the
    // copy has one key to leave alone and one to replace.
    Check(other && other->SetUINT32(kThirdKey, 5) == 0 && other->SetBool(kKey, true) == 0, "a second store");
    if (other) {
        Check(store->SetString(kOtherKey, L"copied") == 0, "SetString");
        uint32_t kept = 0;
        // Three keys in the end: kKey replaced, kOtherKey added and kThirdKey kept.
        Check(store->CopyTo(other) == 0 && other->GetCount() == 3 && other->GetUINT32(kThirdKey, &kept) == 0 &&
                  kept == 5,
              "CopyTo adds every item and leaves the other store's own keys");
        // The probe's own reference, one for each store, and none left over from the copying
        // itself.
        Check(probe.references == 3, "the copy holds its own reference");
        IUnknown* copied = nullptr;
        Check(other->GetUnknown(kKey, IID_IUnknown, reinterpret_cast<void**>(&copied)) == 0 && copied == &probe,
              "CopyTo replaces the same key in the other store");
        if (copied) copied->Release();
        wchar_t text[8] = {};
        Check(other->GetString(kOtherKey, text, 8, nullptr) == 0 && std::wcscmp(text, L"copied") == 0,
              "CopyTo copies strings");
        Check(store->CopyTo(store) == 0 && store->GetCount() == 2, "copying a store into itself changes nothing");
        other->Release();
    }
    Check(probe.references == 2, "releasing the other store drops its reference");
    // The store must let go before this function returns, because the probe is a local and ends
    // with it.
    Check(store->Clear() == 0 && probe.references == 1, "Clear drops the store's reference");
}

void CheckThreads(IAttributes* store) {
    // Four writers and readers on one store at once, the way a decoding and
    // a painting thread share an image frame's store.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value, since the loop changes it while the threads run; the rest is
        // shared by reference and outlives them thanks to the join below.
        threads.emplace_back([&, t] {
            GUID own = kKey;
            // Gives each thread its own key: Data2 becomes 0 to 3, none equal to the 0x1111 of
            // kOtherKey.
            own.Data2 = static_cast<unsigned short>(t);
            for (uint32_t i = 0; i < 5000; ++i) {
                store->SetUINT32(own, i);
                store->SetUINT64(kOtherKey, i);
                uint32_t value = 0;
                // Only this thread writes its own key, so it must read back exactly i. The shared
                // key may hold any thread's number, so only its presence is checked.
                if (store->GetUINT32(own, &value) != 0 || value != i) ++wrong;
                if (!store->HasKey(kOtherKey)) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Five keys: one for each of the four threads, plus kOtherKey. This relies on the store being
    // empty at the start, as the previous check leaves it.
    Check(wrong == 0 && store->GetCount() == 5, "calls from several threads at once");
    store->Clear();
}

void CheckBuffers() {
    const auto create = Export<BufferFactoryFunction>(
        "?CreateMemoryBufferFactory@Common@OrvaPlayer@@YAXPEAPEAUIMemoryBufferFactory@12@PEAVILogger@12@@Z");
    Check(create != nullptr, "CreateMemoryBufferFactory is exported under its MSVC name");
    IMemoryBufferFactory* factory = nullptr;
    if (create) create(&factory, nullptr);
    Check(factory != nullptr, "CreateMemoryBufferFactory with a null logger gives a factory");
    if (!factory) return;
    unsigned char bytes[300];
    for (int i = 0; i < 300; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    IMemoryBuffer* buffer = nullptr;
    Check(factory->CreateBufferWithData(bytes, 300, &buffer) == 0 && buffer && buffer->GetSize() == 300,
          "CreateBufferWithData");
    if (buffer) {
        // bytes[0] is 0 * 7 = 0 and becomes 0xFF here, after the buffer was made. A true copy
        // still has 0 in front, while the other 299 bytes match the source.
        bytes[0] ^= 0xFF;
        Check(std::memcmp(buffer->GetData() + 1, bytes + 1, 299) == 0 && buffer->GetData()[0] == 0,
              "CreateBufferWithData copies the bytes");
        IMemoryBuffer* copy = nullptr;
        // Equal bytes at a different address show that the copy has storage of its own.
        Check(factory->CreateBufferCopy(buffer, &copy) == 0 && copy && copy->GetSize() == 300 &&
                  copy->GetData() != buffer->GetData() && std::memcmp(copy->GetData(), buffer->GetData(), 300) == 0,
              "CreateBufferCopy");
        if (copy) copy->Release();
        buffer->Release();
    }
    IMemoryBuffer* zeros = nullptr;
    Check(factory->CreateBuffer(64, &zeros) == 0 && zeros && zeros->GetSize() == 64, "CreateBuffer");
    if (zeros) {
        bool allZero = true;
        for (uint32_t i = 0; i < 64; ++i) allZero = allZero && zeros->GetData()[i] == 0;
        Check(allZero, "CreateBuffer is zero-filled");
        zeros->Release();
    }
    factory->Release();
}

// OnFatalError in a child process: it must end that process, never return.
void CheckFatalErrorNeverReturns() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t command[MAX_PATH + 16] = {};
    // The quotes keep a path with spaces together as one argument, so that "fatal" arrives as
    // argv[1]. The array has 16 characters beyond MAX_PATH for the quotes and the word, and it
    // must be writable, as CreateProcessW may modify its command line.
    std::swprintf(command, MAX_PATH + 16, L"\"%ls\" fatal", self);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const bool started =
        CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    Check(started, "the child starts");
    if (!started) return;
    // Waits at most 30 seconds. A child that still runs then reports STILL_ACTIVE and fails the
    // check, so a hang can't block the test for good.
    WaitForSingleObject(process.hProcess, 30000);
    // Starting at 0 means that a failed GetExitCodeProcess also counts as a failure.
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // 0: the child's main went on; 99: OnFatalError returned to it.
    Check(status != 0 && status != 99 && status != STILL_ACTIVE, "OnFatalError ends the process");
}

}  // namespace

int main(int argc, char** argv) {
    g_library = LoadLibraryW(L"OrvaCommon.dll");
    if (!g_library) return std::printf("FAIL: no OrvaCommon.dll beside the program\n"), 1;
    if (argc > 1 && std::strcmp(argv[1], "fatal") == 0) {
        const auto fatal = Export<FatalFunction>("?OnFatalError@Common@OrvaPlayer@@YAXPEB_WH0@Z");
        if (fatal) fatal(L"StoreContract", __LINE__, L"main");
        // Reached when the export is missing or the call came back; the parent treats both as a
        // failure.
        return 99;
    }
    IAttributes* store = NewStore();
    Check(store != nullptr, "CreateAttributes is exported under its MSVC name and gives a store");
    if (store) {
        CheckStrings(store);
        CheckTypedKeys(store);
        CheckObjectsAndCopies(store);
        CheckThreads(store);
        // Release returns the remaining count, so a reference to the store leaked by a check above
        // would show here.
        Check(store->Release() == 0, "the caller's reference is the only one");
    }
    CheckBuffers();
    CheckFatalErrorNeverReturns();
    // The OK text has no conversion, so printf ignores the extra argument.
    std::printf(g_failures ? "store contract: %d failure(s)\n" : "store contract: OK\n", g_failures);
    return g_failures ? 1 : 0;
}
