// CPU evaluation of FILTERAJUSTPS, written from the formulas in double
// precision. Where the GPU's float arithmetic may land on the other side of
// the program's floor (within kFloorWindow of a step), the step below is
// accepted too.
#pragma once

#include <cstdint>

namespace OrvaTest {

struct AdjustSettings {
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    int32_t tint = 0;
};

struct Colour {
    float r, g, b, a;
};

struct ReferencePixel {
    float value[4];      // r, g, b, a
    float alternate[3];  // the value one floor step lower, when ambiguous; else the same
};

// Tolerance against float readback: the outputs are exact multiples of 1/255
// plus 0.5, so only float rounding remains.
inline constexpr float kFloatTolerance = 1e-4f;
inline constexpr double kFloorWindow = 2e-3;

double TintOffset(int32_t tint, int channel);
ReferencePixel EvaluateAdjustColor(const AdjustSettings& settings, Colour c);
bool MatchesReference(const ReferencePixel& expected, const float actual[4], float tolerance);

}  // namespace OrvaTest
