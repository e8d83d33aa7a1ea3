/*
 * Maps platform results to the module's codes, with 0 for success, and logs failed calls in one
 * place. The two CheckedCall overloads differ in whether the caller gives a fixed code or a
 * translator; the second passes its translated code to the first, so a failure is logged once.
 */
#include "frame/PlatformResult.h"

#include "OrvaResultCodes.h"
#include "frame/LogRecord.h"

namespace OrvaMediaAPI::Impl {

namespace {
constexpr uint32_t kOutOfMemory = 0x8007000E;
constexpr uint32_t kDeviceRemoved = 0x887A0005;
constexpr uint32_t kDeviceHung = 0x887A0006;
constexpr uint32_t kDeviceReset = 0x887A0007;

// Failure is the sign bit, so a success code other than zero, such as S_FALSE (1), counts as
// success too.
bool Failed(int32_t hr) { return hr < 0; }
}  // namespace

int32_t TextureCreateResult(int32_t hr) {
    if (!Failed(hr)) return 0;
    return static_cast<uint32_t>(hr) == kOutOfMemory ? ERR_VIDEO_MEMORY : ERR_CREATE_RESOURCE;
}

int32_t ResourceCreateResult(int32_t hr) { return Failed(hr) ? ERR_CREATE_RESOURCE : 0; }

int32_t MapResult(int32_t hr) { return Failed(hr) ? ERR_MAP : 0; }

int32_t PresentResult(int32_t hr) {
    // Present reports an occluded window as a success status, so that case also answers 0.
    if (!Failed(hr)) return 0;
    switch (static_cast<uint32_t>(hr)) {
        case kDeviceRemoved: return ERR_DEVICE_REMOVED;
        case kDeviceHung:
        case kDeviceReset: return ERR_DEVICE_LOST;
        default: return ERR_PRESENT_FAILED;
    }
}

int32_t QueryResult(int32_t hr) { return Failed(hr) ? ERR_FAILED : 0; }

int32_t CheckedCall(int32_t hr, int32_t code, const LoggerHolder& logger, const wchar_t* file, int32_t line,
                    const wchar_t* function, const wchar_t* pattern) {
    if (!Failed(hr)) return 0;
    LogRecord(logger, LOG_ERROR).At(file, line, function) << Format(pattern, static_cast<unsigned int>(hr));
    return code;
}

int32_t CheckedCall(int32_t hr, int32_t (*translate)(int32_t), const LoggerHolder& logger, const wchar_t* file,
                    int32_t line, const wchar_t* function, const wchar_t* pattern) {
    return Failed(hr) ? CheckedCall(hr, translate(hr), logger, file, line, function, pattern) : 0;
}

}  // namespace OrvaMediaAPI::Impl
