// A moving test picture for the demo: colour bars, a grey ramp, a marker in
// each corner and a square that travels with the frame number.
#pragma once

#include <cstdint>
#include <vector>

namespace OrvaDemo {

class TestPattern {
public:
    TestPattern(int width, int height);

    // B8G8R8A8 pixels, top row first, pitch = width * 4.
    const std::vector<uint32_t>& Render(int frameNumber);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Pitch() const { return m_width * 4; }

private:
    int m_width;
    int m_height;
    std::vector<uint32_t> m_background;
    std::vector<uint32_t> m_pixels;
};

}  // namespace OrvaDemo
