/*
 * The host side that the module calls back into. The context answers service requests with the
 * objects it was built from, chosen by interface id, and the provider hands out its logger.
 * Holders take their references on construction and give them back on destruction, so the creator
 * may release its own in between. The logger's destroyed count lives outside the objects so that
 * it can be read after they are gone.
 */
#include "HostObjects.h"

#include "Console.h"

namespace MsAbi {

namespace {
uint32_t g_destroyedLoggers = 0;
}  // namespace

void HostLogger::Write(uint32_t level, const wchar_t* file, int32_t line, const wchar_t* function,
                       const wchar_t* text) {
    ++m_writes;
    // Walks both texts while they agree; the write counts as prefixed if the prefix ran out first.
    // Prefix "ab" matches "abc" but not "a", where the walk stops at 'b'. A null prefix never
    // counts.
    const wchar_t* p = m_prefix;
    const wchar_t* t = text;
    while (p && *p && t && *t == *p) ++p, ++t;
    if (p && !*p) ++m_prefixedWrites;
    if (level == 1) {
        // The narrowed parts hold at most 63, 127 and 511 characters, 701 together, which leaves
        // Print's line room for the rest.
        char fileText[64], functionText[128], message[512];
        Print("log: %s(%d) %s: %s\n", Narrow(file, fileText, sizeof fileText), line,
              Narrow(function, functionText, sizeof functionText), Narrow(text, message, sizeof message));
    }
}

HostLogger::~HostLogger() { ++g_destroyedLoggers; }

uint32_t HostLogger::Destroyed() { return g_destroyedLoggers; }

LoggerProvider::LoggerProvider(OrvaPlayer::Common::ILogger* logger, const wchar_t* prefix)
    : m_logger(logger), m_prefix(prefix) {
    OrvaPlayer::Common::AddLoggerRef(m_logger);
}

LoggerProvider::~LoggerProvider() { OrvaPlayer::Common::ReleaseLoggerRef(m_logger); }

int32_t HostServices::GetService(REFGUID, REFIID, void** object) {
    // Cleared even on failure, so the caller is not left with a stale pointer.
    if (object) *object = nullptr;
    return OrvaMediaAPI::ERR_NO_DEVICE;
}

PresentationContext::PresentationContext(OrvaMediaAPI::IInvalidateSink* sink, OrvaMediaAPI::IHostServices* services,
                                         OrvaMediaAPI::IVideoDevice* device)
    : m_sink(sink), m_services(services), m_device(device) {
    m_sink->AddRef();
    m_services->AddRef();
    m_device->AddRef();
}

PresentationContext::~PresentationContext() {
    m_sink->Release();
    m_services->Release();
    m_device->Release();
}

int32_t PresentationContext::GetService(REFGUID service, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualGUID(service, OrvaMediaAPI::VIDEO_DEVICE_SERVICE)) return OrvaMediaAPI::ERR_NO_DEVICE;
    IUnknown* found = nullptr;
    if (IsEqualGUID(riid, OrvaMediaAPI::IID_IInvalidateSink)) found = m_sink;
    if (IsEqualGUID(riid, OrvaMediaAPI::IID_IHostServices)) found = m_services;
    if (IsEqualGUID(riid, OrvaMediaAPI::IID_IVideoDevice)) found = m_device;
    if (!found) return OrvaMediaAPI::ERR_NO_DEVICE;
    // This reference belongs to the caller, who must release it; the context keeps its own.
    found->AddRef();
    *object = found;
    return 0;
}

int32_t FrameSource::Activate(OrvaMediaAPI::IImageFrame** frame) {
    if (!frame) return E_POINTER;
    // Every activation returns the same frame, each time with a new reference for the caller.
    m_frame->AddRef();
    *frame = m_frame;
    return 0;
}

int32_t ForeignVideoDevice::GetService(REFGUID, REFIID, void** object) {
    if (object) *object = nullptr;
    return OrvaMediaAPI::ERR_NO_DEVICE;
}

}  // namespace MsAbi
