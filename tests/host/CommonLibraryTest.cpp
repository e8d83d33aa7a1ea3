/*
 * Exercises the attribute store, the memory buffers and the fatal-error exit of the common
 * library. Values go into a store under a GUID and come back by key and type, with tests for
 * reference counts, threads, and values whose last release calls back into the store. Buffers come
 * from a factory, filled or empty, and are checked against the bytes they were made from. One test
 * makes the library's allocations fail while a factory and a store created beforehand are in use,
 * then uses the same two again once memory is back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "OrvaCommon.h"
#include "frame/ComPtr.h"
#include "tests/support/AllocationFault.h"

using OrvaMediaAPI::Impl::ComPtr;
using namespace OrvaPlayer::Common;

namespace {

constexpr GUID kKeyA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// Differs from kKeyA in the last byte alone, so a lookup that compared less than the whole GUID
// would mix the two up.
constexpr GUID kKeyB = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};

// CreateAttributes gives no result code; a failure shows only as an empty pointer, which callers
// can assert on.
ComPtr<IAttributes> NewStore() {
    ComPtr<IAttributes> store;
    CreateAttributes(store.GetAddressOf());
    return store;
}

TEST(Attributes, StoresEachTypeUnderItsKey) {
    auto store = NewStore();
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->HasKey(kKeyA));

    bool flag = false;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    EXPECT_LT(store->GetBool(kKeyA, &flag), 0);  // missing

    EXPECT_EQ(store->SetUINT32(kKeyA, 90), 0);
    EXPECT_TRUE(store->HasKey(kKeyA));
    EXPECT_EQ(store->GetUINT32(kKeyA, &u32), 0);
    EXPECT_EQ(u32, 90u);
    EXPECT_LT(store->GetUINT64(kKeyA, &u64), 0);  // another type

    // The new value takes the place of the 32-bit one although the type differs, so the count
    // below stays at 1.
    EXPECT_EQ(store->SetUINT64(kKeyA, 0x123456789ull), 0);  // replaces
    EXPECT_EQ(store->GetUINT64(kKeyA, &u64), 0);
    EXPECT_EQ(u64, 0x123456789ull);
    EXPECT_EQ(store->GetCount(), 1u);

    EXPECT_EQ(store->SetBool(kKeyB, true), 0);
    EXPECT_EQ(store->GetBool(kKeyB, &flag), 0);
    EXPECT_TRUE(flag);

    // "hello" needs six characters with its terminator: it fits the capacity of 8 and not the 3
    // passed later.
    wchar_t text[8];
    uint32_t length = 0;
    EXPECT_EQ(store->SetString(kKeyB, L"hello"), 0);
    EXPECT_EQ(store->GetString(kKeyB, text, 8, &length), 0);
    EXPECT_STREQ(text, L"hello");
    EXPECT_LT(store->GetString(kKeyB, text, 3, &length), 0);  // does not fit, nothing written past 3

    EXPECT_EQ(store->Clear(), 0);
    EXPECT_FALSE(store->HasKey(kKeyA));
    EXPECT_EQ(store->GetCount(), 0u);
}

TEST(Attributes, UnknownValuesAreCountedAndQueried) {
    auto store = NewStore();
    auto inner = NewStore();
    EXPECT_EQ(store->SetUnknown(kKeyA, inner.Get()), 0);
    ComPtr<IAttributes> back;
    EXPECT_EQ(store->GetUnknown(kKeyA, IID_IAttributes, reinterpret_cast<void**>(back.GetAddressOf())), 0);
    EXPECT_EQ(back.Get(), inner.Get());
    // Starts non-null, so the null expected below must have been written by the failing call.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(store->GetUnknown(kKeyA, IID_IMemoryBuffer, &none), static_cast<int32_t>(E_NOINTERFACE));
    EXPECT_EQ(none, nullptr);
    // Leaves two holders of the inner store, the local pointer and the outer store, which is the
    // count of 2 expected next.
    back = nullptr;
    // The store's reference goes with Clear.
    inner->AddRef();
    EXPECT_EQ(inner->Release(), 2u);
    store->Clear();
    inner->AddRef();
    EXPECT_EQ(inner->Release(), 1u);
}

TEST(Attributes, CopyToCopiesEveryItem) {
    auto source = NewStore();
    auto destination = NewStore();
    source->SetUINT32(kKeyA, 3);
    source->SetUINT64(kKeyB, 77);
    // Same key as the source's 32-bit value but another type, so the copy has to replace type and
    // value together.
    destination->SetBool(kKeyA, true);  // overwritten
    EXPECT_EQ(source->CopyTo(destination.Get()), 0);
    uint32_t a = 0;
    uint64_t b = 0;
    EXPECT_EQ(destination->GetUINT32(kKeyA, &a), 0);
    EXPECT_EQ(destination->GetUINT64(kKeyB, &b), 0);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 77u);
    EXPECT_EQ(source->GetCount(), 2u);
}

TEST(Attributes, IsSafeFromSeveralThreads) {
    auto store = NewStore();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            GUID key = kKeyA;
            // Gives each thread its own key, with Data2 running from 0 to 3. Four items are
            // therefore left at the end, and kKeyB, which is only looked up, is never among them.
            key.Data2 = static_cast<unsigned short>(t);
            for (uint32_t i = 0; i < 2000; ++i) {
                store->SetUINT32(key, i);
                uint32_t value = 0;
                store->GetUINT32(key, &value);
                store->HasKey(kKeyB);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store->GetCount(), 4u);
}

// An object whose last release asks the store that held it a question, as
// a host object that unregisters itself would.
class AsksTheStoreWhenDestroyed final : public IUnknown {
public:
    // The store is borrowed without a reference. A counted one would form a cycle, since the store
    // holds this object too.
    explicit AsksTheStoreWhenDestroyed(IAttributes* store) : m_store(store) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the member is gone once the object has deleted itself.
        const ULONG count = --m_count;
        if (count == 0) {
            // If the store released its value while holding a lock that is not recursive, this
            // call would wait for that lock forever.
            m_store->HasKey(kKeyB);
            delete this;
        }
        return count;
    }

private:
    IAttributes* m_store;
    std::atomic<ULONG> m_count{1};
};

TEST(Attributes, ReleasingAValueThatCallsBackIntoTheStoreDoesNotDeadlock) {
    struct Case {
        const char* name;
        void (*drop)(IAttributes* store);
        uint32_t itemsLeft;
    };
    // Static, so the worker's lambda can use the table without capturing it, and a detached worker
    // can still read it after the test has returned.
    static const Case cases[] = {
        {"replaced by Set", [](IAttributes* store) { store->SetUINT32(kKeyA, 1); }, 1},
        {"deleted", [](IAttributes* store) { store->DeleteItem(kKeyA); }, 0},
        {"cleared", [](IAttributes* store) { store->Clear(); }, 0},
    };
    constexpr size_t kCases = sizeof(cases) / sizeof(cases[0]);
    std::vector<ComPtr<IAttributes>> stores;
    for (size_t i = 0; i < kCases; ++i) {
        stores.push_back(NewStore());
        // The object starts with one reference, which belongs to this test until it is released
        // below.
        auto* value = new AsksTheStoreWhenDestroyed(stores.back().Get());
        ASSERT_EQ(stores.back()->SetUnknown(kKeyA, value), 0);
        value->Release();  // the store's reference is the last one
    }
    // One thread drops the values one case after the other. A case that
    // deadlocks leaves it behind (the program ends through the kernel); one
    // that ends is joined, since a thread still exiting can hold up the
    // start of the next one under Wine.
    struct Progress {
        std::vector<IAttributes*> stores;
        // Counts the finished cases. As they run in order, it is also the index of the case that
        // hangs.
        std::atomic<size_t> done{0};
    };
    // Shared with the worker, so the list and the counter stay alive if the thread is left behind.
    auto progress = std::make_shared<Progress>();
    for (const auto& store : stores) progress->stores.push_back(store.Get());
    std::thread worker([progress] {
        for (size_t i = 0; i < progress->stores.size(); ++i) {
            cases[i].drop(progress->stores[i]);
            ++progress->done;
        }
    });
    // Polled against a deadline because a plain join would hang along with a deadlocked worker.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (progress->done.load() < kCases && std::chrono::steady_clock::now() < deadline) Sleep(5);
    const size_t done = progress->done.load();
    // One of the two has to happen: destroying a std::thread that is still joinable terminates the
    // program.
    if (done == kCases) worker.join(); else worker.detach();
    // The message is evaluated only when the check fails, and then done is below kCases, so the
    // index is within the table.
    ASSERT_EQ(done, kCases) << "the store deadlocked: " << cases[done].name;
    for (size_t i = 0; i < kCases; ++i) EXPECT_EQ(stores[i]->GetCount(), cases[i].itemsLeft) << cases[i].name;
}

// The library's own allocations fail; nothing it does may throw into the
// caller, and the out-pointers say that nothing was made.
TEST(CommonLibrary, AllocationFailureIsAnsweredNotThrown) {
    HMODULE library = GetModuleHandleW(L"OrvaCommon.dll");
    ASSERT_NE(library, nullptr);
    // The factory and the store are made before the faults begin, so what fails later is their own
    // work and not their creation.
    ComPtr<IMemoryBufferFactory> factory;
    CreateMemoryBufferFactory(factory.GetAddressOf(), nullptr);
    ASSERT_TRUE(factory);
    auto store = NewStore();
    ASSERT_TRUE(store);
    {
        // Each request below is over this size: the buffers take 1048576 bytes, and the string's
        // 65536 wide characters take 131072. The fault is aimed at the library, so the test can
        // still build its own source data meanwhile.
        OrvaTest::AllocationFault fault(library, 64 * 1024);
        ASSERT_TRUE(fault.Applied());
        ComPtr<IMemoryBuffer> buffer;
        EXPECT_EQ(factory->CreateBuffer(1 << 20, buffer.GetAddressOf()), static_cast<int32_t>(E_OUTOFMEMORY));
        EXPECT_FALSE(buffer);
        std::vector<uint8_t> bytes(1 << 20, 7);
        EXPECT_EQ(factory->CreateBufferWithData(bytes.data(), uint32_t(bytes.size()), buffer.GetAddressOf()),
                  static_cast<int32_t>(E_OUTOFMEMORY));
        EXPECT_FALSE(buffer);
        const std::wstring text(64 * 1024, L'x');
        EXPECT_EQ(store->SetString(kKeyA, text.c_str()), static_cast<int32_t>(E_OUTOFMEMORY));
        EXPECT_FALSE(store->HasKey(kKeyA));
        // Shows that the errors above came from refused allocations and not from some other cause.
        EXPECT_GT(fault.Refused(), 0u);
    }
    {
        // Objects of a few words; the exception the runtime throws inside
        // a nothrow new is larger and must still be made.
        OrvaTest::AllocationFault fault(library, 8, 127);
        // A non-null start value shows that the failing call itself clears the out-pointer.
        IAttributes* attributes = reinterpret_cast<IAttributes*>(1);
        CreateAttributes(&attributes);
        EXPECT_EQ(attributes, nullptr);
        IMemoryBufferFactory* none = reinterpret_cast<IMemoryBufferFactory*>(1);
        CreateMemoryBufferFactory(&none, nullptr);
        EXPECT_EQ(none, nullptr);
    }
    // Memory back: the same objects work.
    ComPtr<IMemoryBuffer> buffer;
    EXPECT_EQ(factory->CreateBuffer(1 << 20, buffer.GetAddressOf()), 0);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetSize(), 1u << 20);
    // The last byte is read to show that the buffer is usable and zeroed to its full size.
    EXPECT_EQ(buffer->GetData()[(1 << 20) - 1], 0);
    EXPECT_EQ(store->SetString(kKeyA, L"back"), 0);
}

TEST(MemoryBufferFactory, BuffersCopyTheirBytes) {
    ComPtr<IMemoryBufferFactory> factory;
    CreateMemoryBufferFactory(factory.GetAddressOf(), nullptr);
    ASSERT_TRUE(factory);
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ComPtr<IMemoryBuffer> buffer;
    EXPECT_EQ(factory->CreateBufferWithData(bytes, 5, buffer.GetAddressOf()), 0);
    // Changing the source afterwards would show through if the buffer only pointed at it.
    bytes[0] = 99;
    ASSERT_EQ(buffer->GetSize(), 5u);
    EXPECT_EQ(buffer->GetData()[0], 1);
    EXPECT_EQ(buffer->GetData()[4], 5);

    ComPtr<IMemoryBuffer> zeroes;
    EXPECT_EQ(factory->CreateBuffer(3, zeroes.GetAddressOf()), 0);
    EXPECT_EQ(zeroes->GetSize(), 3u);
    EXPECT_EQ(zeroes->GetData()[2], 0);
}

// Large buffers made one after another, each released before the next (the
// storage of one may serve the next): every buffer has its own size and
// exactly its own bytes, zeroes when made empty, nothing of the one before.
TEST(MemoryBufferFactory, LargeBuffersInTurnHoldOnlyTheirOwnBytes) {
    ComPtr<IMemoryBufferFactory> factory;
    CreateMemoryBufferFactory(factory.GetAddressOf(), nullptr);
    ASSERT_TRUE(factory);
    // The order matters: 3 MiB of 0xAB are followed by 3 MiB made empty, where leftover bytes
    // would show as 0xAB instead of 0. The sizes then shrink by 7 bytes, go down, up and down
    // again, so a size taken from reused storage would be noticed.
    const struct {
        uint32_t size;
        int fill;  // -1: CreateBuffer
    } steps[] = {{3u << 20, 0xAB}, {3u << 20, -1}, {(3u << 20) - 7, 0x5C}, {2u << 20, 0x11},
                 {5u << 20, 0x22},  {1u << 20, -1}, {3u << 20, 0x33},       {100, 0x44}};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.size << " bytes of " << step.fill);
        std::vector<uint8_t> bytes(step.size, uint8_t(step.fill < 0 ? 0 : step.fill));
        // Declared inside the loop, so each buffer is released before the next one is made.
        ComPtr<IMemoryBuffer> buffer;
        if (step.fill < 0)
            ASSERT_EQ(factory->CreateBuffer(step.size, buffer.GetAddressOf()), 0);
        else
            ASSERT_EQ(factory->CreateBufferWithData(bytes.data(), step.size, buffer.GetAddressOf()), 0);
        ASSERT_EQ(buffer->GetSize(), step.size);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer->GetData()));
    }
}

TEST(OnFatalErrorDeathTest, ReportsAndEndsTheProcess) {
    // The call runs in a child process, which has to end with code 3. The text is a regular
    // expression matched against the child's stderr, hence the escaped parentheses.
    EXPECT_EXIT(OnFatalError(L"DX11Canvas", 42, L"OrvaMediaAPI::Impl::DX11Canvas::Clear"), ::testing::ExitedWithCode(3),
                "OnFatalError: DX11Canvas\\(42\\): OrvaMediaAPI::Impl::DX11Canvas::Clear");
}

}  // namespace
