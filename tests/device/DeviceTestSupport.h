// Creating the video device under test and reading what it logged.
#pragma once

#include <string>
#include <vector>

#include "IVideoDevice.h"
#include "device/DX11VideoDevice.h"
#include "frame/ComPtr.h"
#include "tests/support/HostLogging.h"

namespace OrvaTest {

inline OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IVideoDevice> CreateVideoDevice(HostLogging& logging, int32_t* result,
                                                                                 uint64_t window = 0) {
    using namespace OrvaMediaAPI::Impl;
    ComPtr<OrvaMediaAPI::IVideoDevice> device;
    *result = DX11VideoDevice::CreateInstance(window, logging.Attributes(),
                                              LoggerHolder::FromAttributes(logging.Attributes()), device.GetAddressOf());
    return device;
}

// The texts that start with `prefix`, in order.
inline std::vector<std::wstring> TextsStartingWith(const HostLogging& logging, const std::wstring& prefix) {
    std::vector<std::wstring> found;
    for (const auto& text : logging.Logger().Texts())
        if (text.compare(0, prefix.size(), prefix) == 0) found.push_back(text);
    return found;
}

// The level of the first message with exactly this text, or 0.
inline uint32_t LevelOf(const HostLogging& logging, const std::wstring& text) {
    for (const auto& message : logging.Logger().Messages())
        if (message.text == text) return message.level;
    return 0;
}

inline size_t CountOf(const HostLogging& logging, const std::wstring& text) {
    size_t count = 0;
    for (const auto& t : logging.Logger().Texts()) count += (t == text);
    return count;
}

}  // namespace OrvaTest
