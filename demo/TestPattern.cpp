/*
 * Draws the RGB test picture. The constructor paints the parts that never change into a background
 * once; Render copies that background and draws the moving square over it, so the cost per frame
 * is one copy and one small fill. Both go through the same clipped rectangle fill.
 */
#include "demo/TestPattern.h"

#include <algorithm>

namespace OrvaDemo {

namespace {

constexpr uint32_t Bgra(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

const uint32_t kBars[] = {Bgra(235, 235, 235), Bgra(235, 235, 16), Bgra(16, 235, 235), Bgra(16, 235, 16),
                          Bgra(235, 16, 235),  Bgra(235, 16, 16),  Bgra(16, 16, 235)};

// Right and bottom are exclusive. Clipping to the picture lets callers pass rectangles that
// overhang it, as the markers do when the picture is smaller than 4 pixels.
void FillRect(std::vector<uint32_t>& pixels, int width, int height, int left, int top, int right, int bottom,
              uint32_t colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    for (int y = top; y < bottom; ++y)
        std::fill(pixels.begin() + y * width + left, pixels.begin() + y * width + right, colour);
}

}  // namespace

TestPattern::TestPattern(int width, int height)
    : m_width(width), m_height(height), m_background(static_cast<size_t>(width) * height) {
    const int barsBottom = height * 2 / 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t colour;
            if (y < barsBottom) {
                // x is below width, so the index stays within 0 to 6. At width 1920 the second bar
                // starts at x = 275 (1925 / 1920 = 1).
                colour = kBars[x * 7 / width];
            } else {
                // The last column reaches exactly 255; max() avoids a division by zero when the
                // picture is one pixel wide.
                uint32_t level = static_cast<uint32_t>(x * 255 / std::max(width - 1, 1));
                colour = Bgra(level, level, level);
            }
            m_background[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    // Corner markers show orientation: red top-left, green top-right,
    // blue bottom-left, white bottom-right.
    const int s = std::max(width / 16, 4);
    FillRect(m_background, width, height, 0, 0, s, s, Bgra(255, 0, 0));
    FillRect(m_background, width, height, width - s, 0, width, s, Bgra(0, 255, 0));
    FillRect(m_background, width, height, 0, height - s, s, height, Bgra(0, 0, 255));
    FillRect(m_background, width, height, width - s, height - s, width, height, Bgra(255, 255, 255));
}

const std::vector<uint32_t>& TestPattern::Render(int frameNumber) {
    // Copying the whole background also erases the square of the previous call. The returned
    // reference is to this same buffer, so the next Render overwrites what the caller sees.
    m_pixels = m_background;
    const int size = std::max(m_height / 8, 4);
    const int span = std::max(m_width - size, 1);
    // The square goes right and then back, 8 pixels a frame. At 640 x 480 the size is 60 and the
    // span 580: frame 73 has phase 584, past the span, so left is 1160 - 584 = 576.
    const int phase = (frameNumber * 8) % (2 * span);
    const int left = phase < span ? phase : 2 * span - phase;
    const int top = m_height * 2 / 3 - size / 2;
    FillRect(m_pixels, m_width, m_height, left, top, left + size, top + size, Bgra(20, 20, 20));
    return m_pixels;
}

}  // namespace OrvaDemo
