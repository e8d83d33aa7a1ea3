/*
 * Tests OwnObject, which tells an object of one of the program's own classes from a host's object
 * behind the same interface. It asks through QueryInterface, where an own class answers to a
 * private id, and both the yes and the no must leave the reference count as it was.
 */
#include <gtest/gtest.h>

#include "IInvalidateSink.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/OwnObject.h"
#include "image/DX11Canvas.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

// A class of ours that can be recognised.
class OwnSink final : public ComObject<IInvalidateSink> {
public:
    static constexpr GUID kOwnClassId = {0x1D0A57C2, 0x8E44, 0x4B7B, {0x9C, 0x31, 0x5A, 0x06, 0xD2, 0x7F, 0x44, 0x10}};
    int32_t ORVA_CALL Invalidate(uint32_t) override { return 0; }
    // Release returns the count after the drop, so the pair reads the current count: 1 goes to 2
    // and back to 1.
    ULONG Count() {
        AddRef();
        return Release();
    }

protected:
    void* FindInterface(REFIID iid) override {
        if (iid == IID_IUnknown || iid == IID_IInvalidateSink) return static_cast<IInvalidateSink*>(this);
        // The id that marks this class; the pointer handed out is the OwnSink itself, not the
        // interface.
        if (iid == kOwnClassId) return this;
        return nullptr;
    }
};

// A host's object: answers nothing but IUnknown and counts what it is asked.
struct HostSink final : IInvalidateSink {
    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override {
        ++queries;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG ORVA_CALL AddRef() override { return ++count; }
    ULONG ORVA_CALL Release() override { return --count; }
    int32_t ORVA_CALL Invalidate(uint32_t) override { return 0; }
    int queries = 0;
    ULONG count = 1;
};

TEST(OwnObject, FindsOurObjectBehindItsInterfaceAndKeepsNoReference) {
    ComPtr<OwnSink> own = ComPtr<OwnSink>::Attach(new OwnSink());
    IInvalidateSink* asInterface = own.Get();
    EXPECT_EQ(OwnObject<OwnSink>(asInterface), own.Get());
    EXPECT_EQ(own->Count(), 1u);
    // Our object of another class is not taken for this one.
    EXPECT_EQ(OwnObject<DX11Canvas>(asInterface), nullptr);
    EXPECT_EQ(own->Count(), 1u);
}

TEST(OwnObject, RefusesAHostObjectAndNullWithoutReadingThem) {
    HostSink host;
    EXPECT_EQ(OwnObject<OwnSink>(&host), nullptr);
    // One query and an unchanged count show that the object was asked once and then left alone.
    EXPECT_EQ(host.queries, 1);
    EXPECT_EQ(host.count, 1u);
    EXPECT_EQ(OwnObject<OwnSink>(nullptr), nullptr);
}

}  // namespace
