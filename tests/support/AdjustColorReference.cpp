/*
 * Computes the colour one pixel should get from brightness, contrast, saturation and tint, and
 * compares a measured pixel with it. EvaluateAdjustColor mixes in grey, adds the offsets, scales
 * about 0.5 and floors to a step of 1/255. Near a step it also records the next lower result, and
 * MatchesReference accepts either one for each colour channel.
 */
#include "tests/support/AdjustColorReference.h"

#include <cmath>

namespace OrvaTest {

double TintOffset(int32_t tint, int channel) {
    const double pi = 3.14159265358979;
    const double t = tint;
    const double red = std::sin((-t / 100.0) * 1.5 * pi) * -90.0 / 255.0;
    const double blue = std::sin((t / 100.0) * 0.5 * pi) * 110.0 / 255.0;
    // At tint 100 red is -90/255 and blue 110/255, so green is (36 - 22) / 255 = 14/255.
    const double green = -0.4 * red - 0.2 * blue;
    return channel == 0 ? red : channel == 1 ? green : blue;
}

ReferencePixel EvaluateAdjustColor(const AdjustSettings& settings, Colour c) {
    // Saturation 0 gives s = 1 and no grey, so the colour passes through; -100 gives s = 0 and
    // leaves only the weighted grey.
    const double s = (settings.saturation + 100.0) / 100.0;
    const double i = 1.0 - s;
    const double weights[3] = {0.3086 * i, 0.6094 * i, 0.082 * i};
    const double in[3] = {c.r, c.g, c.b};
    const double grey = weights[0] * in[0] + weights[1] * in[1] + weights[2] * in[2];

    const double k = (settings.contrast + 100) * 0.01;
    // The program scales the brightness in float; 1.28f times a whole number
    // rounds back onto the whole number the double product is near.
    const double b = std::floor(static_cast<float>(settings.brightness) * 1.28f);

    ReferencePixel out = {};
    for (int ch = 0; ch < 3; ++ch) {
        double x = grey + s * in[ch] + TintOffset(settings.tint, ch) * c.a + b / 255.0;
        double y = (x - 0.5) * k * 255.0;
        // Near a whole number n the program may floor to n or to n - 1.
        const double n = std::round(y);
        // Contrast -100 makes k zero and y exactly 0, so there is no rounding to allow for.
        const bool ambiguous = k != 0.0 && std::fabs(y - n) < kFloorWindow;
        const double step = ambiguous ? n : std::floor(y);
        const double lower = ambiguous ? n - 1.0 : step;
        auto finish = [](double q) {
            double v = q / 255.0 + 0.5;
            return float(v < 0.0 ? 0.0 : std::fmin(v, 1.0));
        };
        out.value[ch] = finish(step);
        out.alternate[ch] = finish(lower);
    }
    out.value[3] = c.a;
    return out;
}

bool MatchesReference(const ReferencePixel& expected, const float actual[4], float tolerance) {
    for (int ch = 0; ch < 3; ++ch) {
        bool near = std::fabs(actual[ch] - expected.value[ch]) <= tolerance ||
                    std::fabs(actual[ch] - expected.alternate[ch]) <= tolerance;
        if (!near) return false;
    }
    return std::fabs(actual[3] - expected.value[3]) <= tolerance;
}

}  // namespace OrvaTest
