/*
 * Draws a test picture directly as planar 4:2:0 samples with 8 bits each. The constructor computes
 * the still background once, pixel by pixel; Render copies it into the caller's planes and then
 * draws the moving box and the frame counter over it. Render changes no member, so a picture
 * depends only on the size and the frame number. Chroma is written only at pixels with even x and
 * y, both in the background and in the overlays.
 */
#include "demo/YuvTestPattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OrvaDemo {

namespace {

// Seven-segment digits: bits a (top), b (top right), c (bottom right),
// d (bottom), e (bottom left), f (top left), g (middle).
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr int kCounterDigits = 6;

const int kBars[7][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                         {235, 16, 235},  {235, 16, 16},  {16, 16, 235}};

}  // namespace

// The planes are packed, with no padding between rows; Render relies on that when it steps through
// them by width.
YuvTestPattern::YuvTestPattern(int width, int height) : m_width(width), m_height(height) {
    m_background[0].resize(static_cast<size_t>(width) * height);
    m_background[1].resize(static_cast<size_t>(ChromaWidth()) * ChromaHeight());
    m_background[2].resize(m_background[1].size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Yuv sample = Background(x, y);
            m_background[0][static_cast<size_t>(y) * width + x] = sample.y;
            // Each chroma sample takes the colour of the top-left pixel of its block.
            if ((x & 1) == 0 && (y & 1) == 0) {
                m_background[1][static_cast<size_t>(y / 2) * ChromaWidth() + x / 2] = sample.u;
                m_background[2][static_cast<size_t>(y / 2) * ChromaWidth() + x / 2] = sample.v;
            }
        }
    }
}

// 224/219 stretches differences from the luma range to the wider chroma range. Equal r, g and b
// give u = v = 128. The box colour 235, 128, 16 becomes y 147, u 52, v 192.
YuvTestPattern::Yuv YuvTestPattern::FromRgb(int r, int g, int b) {
    // RGB given as studio-range codes (16 to 235): BT.601 weights.
    auto clamp = [](double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::floor(v + 0.5)))); };
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    const double u = 128.0 + (b - y) * (224.0 / 219.0) / 1.772;
    const double v = 128.0 + (r - y) * (224.0 / 219.0) / 1.402;
    return {clamp(y), clamp(u), clamp(v)};
}

YuvTestPattern::Yuv YuvTestPattern::Background(int x, int y) const {
    const int barsBottom = m_height * 2 / 3;
    const int sweepBottom = m_height * 5 / 6;
    if (y < barsBottom) {
        const int* bar = kBars[std::min(6, x * 7 / m_width)];
        return FromRgb(bar[0], bar[1], bar[2]);
    }
    if (y < sweepBottom) {
        // Grey sweep from video black to video white.
        const int level = 16 + x * 219 / std::max(m_width - 1, 1);
        return {static_cast<uint8_t>(level), 128, 128};
    }
    // Frequency sweep: vertical lines that get finer to the right.
    const double t = static_cast<double>(x) / std::max(m_width, 1);
    // The phase grows with the square of t, so its step per pixel is t * pi / 2: a line period is
    // 8 pixels in the middle and nears 4 at the right edge.
    const double phase = 3.14159265358979 * m_width * 0.25 * t * t;
    // Luma stays within 17 to 235, inside the studio range.
    return {static_cast<uint8_t>(126 + std::lround(109 * std::cos(phase))), 128, 128};
}

// A back-and-forth path of 8 pixels a frame. At 1920 x 1080 the size is 135 and the span 1785:
// frame 224 has phase 1792, so left is 3570 - 1792 = 1778. The 64-bit phase keeps long runs from
// overflowing.
YuvTestPattern::Area YuvTestPattern::BoxArea(int64_t frameNumber) const {
    const int size = std::max(m_height / 8, 4);
    const int64_t span = std::max(m_width - size, 1);
    const int64_t phase = (frameNumber * 8) % (2 * span);
    const int left = static_cast<int>(phase < span ? phase : 2 * span - phase);
    const int top = m_height * 2 / 3 - size / 2;
    return {left, top, left + size, top + size};
}

// A dark panel in the top left with the frame number in six digits.
int YuvTestPattern::CounterUnit() const { return std::max(m_height / 90, 1); }

// Sized from the unit: at height 1080 the unit is 12, digits are 72 x 120 with gaps of 24, and the
// panel covers x 24 to 624 and y 24 to 192, the ends excluded.
YuvTestPattern::Area YuvTestPattern::CounterArea() const {
    const int unit = CounterUnit();
    const int digitWidth = unit * 6, digitHeight = unit * 10, gap = unit * 2;
    const int left = unit * 2, top = unit * 2;
    return {left, top, left + kCounterDigits * (digitWidth + gap) + gap, top + digitHeight + 2 * gap};
}

// Decides per pixel instead of drawing strokes: finds the digit cell the pixel falls in, then
// tests it against each segment that is lit for that digit.
bool YuvTestPattern::CounterLit(int64_t frameNumber, int x, int y) const {
    const int unit = CounterUnit();
    const int digitWidth = unit * 6, digitHeight = unit * 10, gap = unit * 2;
    const Area panel = CounterArea();
    const int cellX = x - panel.left - gap, cellY = y - panel.top - gap;
    // cellX must be checked before the division below, which would round small negative values to
    // digit 0.
    if (cellX < 0 || cellY < 0 || cellY >= digitHeight) return false;
    const int digitIndex = cellX / (digitWidth + gap);
    const int dx = cellX % (digitWidth + gap), dy = cellY;
    // Rejects the gap between digits and whatever lies past the last one.
    if (digitIndex >= kCounterDigits || dx >= digitWidth) return false;
    int64_t value = frameNumber + 1;  // the viewer counts from 1
    // Drops the digits to the right of this one. Frame 41 shows as 000042: index 5 gives 42 % 10 =
    // 2 and index 4 gives 4. Past 999999 the higher digits are lost.
    for (int i = kCounterDigits - 1; i > digitIndex; --i) value /= 10;
    const uint8_t segments = kSegments[value % 10];
    const int t = unit;  // stroke thickness
    const int mid = digitHeight / 2;
    const bool atLeft = dx < t, right = dx >= digitWidth - t;
    const bool upper = dy < mid, lower = dy >= mid;
    // Segments overlap at the corners, so a pixel is lit if any one of them covers it. The middle
    // stroke is centred on mid: rows 54 to 65 for a unit of 12.
    return ((segments & 0x01) && dy < t) || ((segments & 0x08) && dy >= digitHeight - t) ||
           ((segments & 0x40) && dy >= mid - t / 2 && dy < mid - t / 2 + t) || ((segments & 0x02) && right && upper) ||
           ((segments & 0x04) && right && lower) || ((segments & 0x20) && atLeft && upper) ||
           ((segments & 0x10) && atLeft && lower);
}

// Overwrites every visible sample, so the planes need no clearing first. They must be 8-bit 4:2:0
// of this pattern's size; the pitch may be larger than a row.
void YuvTestPattern::Render(int64_t frameNumber, const PlaneTargets& planes) const {
    static const Yuv kBox = FromRgb(235, 128, 16);  // orange
    const int widths[3] = {m_width, ChromaWidth(), ChromaWidth()};
    const int heights[3] = {m_height, ChromaHeight(), ChromaHeight()};
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < heights[plane]; ++y)
            std::memcpy(planes.data[plane] + static_cast<ptrdiff_t>(y) * planes.pitch[plane],
                        m_background[plane].data() + static_cast<size_t>(y) * widths[plane], widths[plane]);
    // Only the moving parts are drawn per frame: the box, then the counter
    // panel over it.
    auto draw = [&](int left, int top, int right, int bottom, auto&& sampleAt) {
        // Clipped to the picture, because in a very small one the counter panel can reach past the
        // edge.
        for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y) {
            uint8_t* luma = planes.data[0] + static_cast<ptrdiff_t>(y) * planes.pitch[0];
            uint8_t* u = planes.data[1] + static_cast<ptrdiff_t>(y / 2) * planes.pitch[1];
            uint8_t* v = planes.data[2] + static_cast<ptrdiff_t>(y / 2) * planes.pitch[2];
            for (int x = std::max(left, 0); x < std::min(right, m_width); ++x) {
                const Yuv sample = sampleAt(x, y);
                luma[x] = sample.y;
                // The even pixel decides the chroma of its 2 x 2 block. Where a box starts on an
                // odd row, as at 653 for height 1080, that row gets new luma but keeps the
                // background's chroma.
                if ((y & 1) == 0 && (x & 1) == 0) {
                    u[x / 2] = sample.u;
                    v[x / 2] = sample.v;
                }
            }
        }
    };
    const Area box = BoxArea(frameNumber);
    draw(box.left, box.top, box.right, box.bottom, [](int, int) { return kBox; });
    const Area panel = CounterArea();
    draw(panel.left, panel.top, panel.right, panel.bottom, [&](int x, int y) {
        return Yuv{static_cast<uint8_t>(CounterLit(frameNumber, x, y) ? 235 : 16), 128, 128};
    });
}

}  // namespace OrvaDemo
