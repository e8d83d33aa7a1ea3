// The module's result codes as a viewer reads them: "ERR_DEVICE_LOST (-19530)".
#pragma once

#include <cstdint>
#include <string>

namespace OrvaDemo {

class ResultText {
public:
    static std::string Describe(int32_t result);
};

}  // namespace OrvaDemo
