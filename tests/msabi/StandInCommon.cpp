// A stand-in for a player's OrvaCommon.dll, compiled in the Microsoft ABI
// from OrvaCommon.h: the compiler gives the exports their MSVC names. The
// fatal-error hook prints its arguments and ends the process with code 3,
// with no orderly teardown.
#include "OrvaCommon.h"

#include "Console.h"
#include "SmallAttributes.h"
#include "SmallUnknown.h"

namespace {

// Takes ownership of an array made with new[] and frees it with the last reference, so a pointer
// from GetData is valid only while a reference is held.
class Buffer final : public MsAbi::SmallUnknown<OrvaPlayer::Common::IMemoryBuffer, OrvaPlayer::Common::IID_IMemoryBuffer> {
public:
    Buffer(uint8_t* bytes, uint32_t size) : m_bytes(bytes), m_size(size) {}

    uint8_t* ORVA_CALL GetData() override { return m_bytes; }
    uint32_t ORVA_CALL GetSize() override { return m_size; }

private:
    ~Buffer() override { delete[] m_bytes; }

    uint8_t* m_bytes;
    uint32_t m_size;
};

class BufferFactory final
    : public MsAbi::SmallUnknown<OrvaPlayer::Common::IMemoryBufferFactory, OrvaPlayer::Common::IID_IMemoryBufferFactory> {
public:
    int32_t ORVA_CALL CreateBuffer(uint32_t size, OrvaPlayer::Common::IMemoryBuffer** buffer) override {
        // With no source data the new bytes keep the zeroes the heap gave them.
        return CreateBufferWithData(nullptr, size, buffer);
    }
    int32_t ORVA_CALL CreateBufferCopy(OrvaPlayer::Common::IMemoryBuffer* source,
                                       OrvaPlayer::Common::IMemoryBuffer** buffer) override {
        if (!source) return E_POINTER;
        return CreateBufferWithData(source->GetData(), source->GetSize(), buffer);
    }
    int32_t ORVA_CALL CreateBufferWithData(const void* data, uint32_t size,
                                           OrvaPlayer::Common::IMemoryBuffer** buffer) override {
        if (!buffer) return E_POINTER;
        // A size of 0 still allocates one byte, so GetData is not null while GetSize reports 0.
        uint8_t* bytes = new uint8_t[size ? size : 1];  // zero-filled by the heap
        if (data && size) memcpy(bytes, data, size);
        *buffer = new Buffer(bytes, size);
        return 0;
    }

private:
    ~BufferFactory() override = default;
};

}  // namespace

namespace OrvaPlayer::Common {

void OnFatalError(const wchar_t* file, int32_t line, const wchar_t* function) {
    char fileText[128];
    char functionText[256];
    // Both narrowed texts are used in one call, so each needs a buffer of its own.
    MsAbi::Print("OnFatalError: %s(%d): %s\n", MsAbi::Narrow(file, fileText, sizeof fileText), line,
                 MsAbi::Narrow(function, functionText, sizeof functionText));
    // The foreign-object cases of the host program tell success by this code; if the module went
    // on instead, they would exit with 1.
    MsAbi::EndProcess(3);
}

void CreateAttributes(IAttributes** attributes) {
    // The new object's count starts at 1, and that reference belongs to the caller.
    if (attributes) *attributes = new MsAbi::SmallAttributes();
}

void CreateMemoryBufferFactory(IMemoryBufferFactory** factory, ILogger*) {
    // The logger is not used, so null will do for it.
    if (factory) *factory = new BufferFactory();
}

}  // namespace OrvaPlayer::Common

// Must return TRUE: FALSE on process attach would make the load fail.
extern "C" BOOL WINAPI StandInEntry(HINSTANCE, DWORD, void*) { return TRUE; }
