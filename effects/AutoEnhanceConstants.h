// The constant buffer of AUTOENHANCE, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvaMediaAPI::Impl {

struct AutoEnhanceConstants {
    float const_left;    // black level / 255
    float const_right;   // white level / 255
    float const_animal;  // the wipe position
    uint8_t padding[4];
};
static_assert(sizeof(AutoEnhanceConstants) == 16, "AUTOENHANCE constant buffer is 16 bytes");
static_assert(offsetof(AutoEnhanceConstants, const_right) == 4, "const_right at 4");
static_assert(offsetof(AutoEnhanceConstants, const_animal) == 8, "const_animal at 8");

}  // namespace OrvaMediaAPI::Impl
