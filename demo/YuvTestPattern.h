// The built-in moving test picture, made directly in 8-bit YUV 4:2:0 (BT.601
// limited-range codes): colour bars, a grey sweep and a fine-line frequency
// sweep, a box that moves with the frame number, and the frame number itself
// (counted from 1).
#pragma once

#include <cstdint>
#include <vector>

#include "demo/Y4mReader.h"

namespace OrvaDemo {

class YuvTestPattern {
public:
    YuvTestPattern(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int ChromaWidth() const { return (m_width + 1) / 2; }
    int ChromaHeight() const { return (m_height + 1) / 2; }

    // Writes frame `frameNumber` into planes of at least Width() x Height()
    // and ChromaWidth() x ChromaHeight() samples.
    void Render(int64_t frameNumber, const PlaneTargets& planes) const;

private:
    struct Yuv {
        uint8_t y, u, v;
    };
    static Yuv FromRgb(int r, int g, int b);
    struct Area {
        int left, top, right, bottom;
    };
    Yuv Background(int x, int y) const;
    Area BoxArea(int64_t frameNumber) const;
    int CounterUnit() const;
    Area CounterArea() const;
    bool CounterLit(int64_t frameNumber, int x, int y) const;

    int m_width;
    int m_height;
    // The still part, made once: luma, then the two chroma planes.
    std::vector<uint8_t> m_background[3];
};

}  // namespace OrvaDemo
