/*
 * Picks the output that shows most of a window and words the HDR caps for the log, using only the
 * values passed in.
 */
#include "device/HdrCapsRules.h"

#include <algorithm>

#include "IVideoDevice.h"

namespace OrvaMediaAPI::Impl {

int64_t OverlapArea(const RECT& a, const RECT& b) {
    // 64-bit so that no pair of rectangles can overflow the product.
    const int64_t width = std::max<int64_t>(0, int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left));
    // Without the clamp, rectangles apart in both directions would multiply two negative extents
    // into a positive area.
    const int64_t height = std::max<int64_t>(0, int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top));
    return width * height;
}

int ChooseOutput(const RECT& window, const std::vector<RECT>& outputs) {
    // Starting below 0 lets the first output win without any overlap: areas 0, 0 choose index 0,
    // and 0, 500, 500 choose 1.
    float bestArea = -1.0f;
    int best = -1;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const float area = static_cast<float>(OverlapArea(window, outputs[i]));
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::wstring HdrCapsSummary(uint32_t caps) {
    std::wstring text = L"HDR caps: Shader";
    if (caps & HDR_CAPS_SUPPORTED_AND_ENABLED) text += L" | SupportedAndEnabled";
    if (caps & HDR_CAPS_PROCESSOR) text += L" | Processor";
    return text;
}

}  // namespace OrvaMediaAPI::Impl
