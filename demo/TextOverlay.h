// Lines of text drawn by GDI into B8G8R8A8 pixels with straight alpha: light
// text on a translucent dark box, for the module's compositor to blend into
// the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaDemo {

class TextOverlay {
public:
    // `textHeight` in pixels; the box is sized to the text. Top row first.
    static std::vector<uint32_t> Render(const std::vector<std::wstring>& lines, int textHeight, int* width,
                                        int* height);

    static constexpr uint8_t kBoxAlpha = 160;
};

}  // namespace OrvaDemo
