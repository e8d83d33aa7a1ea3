// CPU evaluation of the doubling network: per branch 49 bilinear taps on the
// texel corners, saturate, store in 8 bits, double bilinearly, store again;
// the output pixel (x, y) comes from branch (x mod 2) + 2 (y mod 2).
#pragma once

#include <array>

#include "tests/effects/CpuPicture.h"

namespace OrvaTest {

struct NetworkReference {
    std::array<CpuPicture, 4> branches;  // W x H
    std::array<CpuPicture, 4> doubled;   // 2W x 2H
    CpuPicture output;                   // 2W x 2H
};

NetworkReference EvaluateNetwork(const CpuPicture& input);

}  // namespace OrvaTest
