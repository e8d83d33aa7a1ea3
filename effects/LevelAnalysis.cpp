/*
 * Turns a picture's brightness distribution into black and white stretch levels and a wipe
 * position. Analyse drives it: BuildHistogram feeds RawPoints, Smooth blends the result with the
 * points of the previous analysis, and LevelsOf widens them for output. SetEnabled only arms a
 * countdown and a restart flag, and the following Analyse calls use these up, so a transition
 * lasts a number of analyses and not a span of time.
 */
#include "effects/LevelAnalysis.h"

#include <algorithm>
#include <cmath>

namespace OrvaMediaAPI::Impl {

namespace {
// Tied to the shift by 3 in BuildHistogram, which divides a group's sum by 8; the two must change
// together.
constexpr int32_t kGroup = 8;

// The share of the histogram's entries in [first, last).
float Share(const LevelAnalysis::Histogram& histogram, int32_t first, int32_t last, float total) {
    // The range is clipped to the 256 entries and an empty one gives 0. The caller must rule out a
    // total of zero.
    float sum = 0.0f;
    for (int32_t i = std::max(first, 0); i < std::min(last, 256); ++i) sum += static_cast<float>(histogram[i]);
    return sum / total;
}

// Gives 0 at a share of 1 %, about 0.5 at 6 % and 1 from 11 % upwards. A share of 0 gives only
// 0.1, so a point with nothing beyond it moves back slowly.
double Weight(float share) { return std::min(std::fabs(share - 0.01), 0.1) / 0.1; }
}  // namespace

void LevelAnalysis::BuildHistogram(const uint8_t* pixels, int32_t width, int32_t height, size_t pitch,
                                   Histogram* histogram) {
    histogram->fill(0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
        // Columns that do not fill a group are left out: a width of 20 uses the first 16.
        for (int32_t x = 0; x + kGroup <= width; x += kGroup) {
            uint32_t sums[3] = {0, 0, 0};
            for (int32_t k = 0; k < kGroup; ++k) {
                const uint8_t* pixel = row + 4 * static_cast<size_t>(x + k);
                sums[0] += pixel[0];
                sums[1] += pixel[1];
                sums[2] += pixel[2];
            }
            // Eight bytes sum to at most 2040, and 2040 >> 3 is 255, so the index stays in range.
            for (uint32_t sum : sums) (*histogram)[sum >> 3] += kGroup;
        }
    }
}

LevelAnalysis::Points LevelAnalysis::RawPoints(const Histogram& histogram, int32_t width, int32_t height) {
    // For 100 x 100 pixels the threshold is 200. Counts grow in steps of 8, so a point is found
    // once 208 entries are passed.
    const uint64_t threshold =
        static_cast<uint64_t>(static_cast<double>(width) * static_cast<double>(height) * 0.667 * 3.0 * 0.01);
    Points points{-1, -1};
    uint64_t sum = 0;
    for (int32_t i = 0; i < 256; ++i) {
        sum += histogram[i];
        if (sum > threshold) {
            points.black = i;
            break;
        }
    }
    sum = 0;
    for (int32_t i = 255; i >= 0; --i) {
        sum += histogram[i];
        if (sum > threshold) {
            points.white = i;
            break;
        }
    }
    // Black ends within 0 to 100 and white within 130 to 255. A black of 40 becomes 36, and a
    // white of 205 becomes 255 - 30 = 225.
    points.black = std::max(std::min(static_cast<int32_t>(points.black * 0.9), 100), 0);
    points.white = std::min(std::max(255 - static_cast<int32_t>((255 - points.white) * 0.6), 130), 255);
    if (points.white < points.black) points = Points{0, 255};
    return points;
}

LevelAnalysis::Points LevelAnalysis::Smooth(const Histogram& histogram, Points previous, Points raw) {
    float total = 0.0f;
    for (uint32_t count : histogram) total += static_cast<float>(count);
    // An empty picture has no shares: the points stay.
    if (total <= 0.0f) return previous;
    const double whiteWeight = Weight(Share(histogram, previous.white, 256, total));
    const double blackWeight = Weight(Share(histogram, 0, previous.black, total));
    Points smoothed;
    // With a weight of 0.5, a previous 20 and a raw 41 give 30.5, which the cast cuts to 30.
    smoothed.black = static_cast<int32_t>((1.0 - blackWeight) * previous.black + blackWeight * raw.black);
    smoothed.white = static_cast<int32_t>((1.0 - whiteWeight) * previous.white + whiteWeight * raw.white);
    return smoothed;
}

LevelAnalysis::Points LevelAnalysis::LevelsOf(Points smoothed) {
    Points levels;
    levels.black = std::min(std::max(smoothed.black - kBlackOffset, 0), 255);
    // 255 becomes 265, above the byte range on purpose of the factor; only black is clamped here.
    levels.white = static_cast<int32_t>(smoothed.white * 1.04);
    return levels;
}

float LevelAnalysis::Split(int32_t countdown, bool enabled) {
    // With a length of 60 and a divisor of 2, the wipe moves while the countdown falls from 60 to
    // 30 and then rests. At 45 the raw value is 0.5; switching on runs it from 0 to 1, switching
    // off from 1 to 0.
    const float still = static_cast<float>(kTransitionLength) * (1.0f - 1.0f / static_cast<float>(kTransitionDivisor));
    const float moving = static_cast<float>(kTransitionLength / kTransitionDivisor);
    const float raw = std::max(0.0f, (static_cast<float>(countdown) - still) / moving);
    return enabled ? 1.0f - raw : raw;
}

void LevelAnalysis::SetEnabled(bool enabled) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_enabled = enabled;
    m_countdown = kTransitionLength;
    m_restart = true;
}

bool LevelAnalysis::IsActive() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_countdown > 0 || m_enabled;
}

void LevelAnalysis::Analyse(const uint8_t* pixels, int32_t width, int32_t height, size_t pitch, Levels* levels) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted down before use, so the first analysis after a switch sees 59 and the sixtieth sees
    // 0. When switched off, the sixtieth still updates the levels and the next one returns.
    if (m_countdown > 0) {
        --m_countdown;
    } else if (!m_enabled) {
        return;
    }
    if (m_restart) {
        // Switching on takes the first points in full.
        if (m_enabled) {
            // These extremes make Smooth measure nearly the whole histogram on both sides, which
            // pushes the weights to 1.
            m_previousBlack = 255;
            m_previousWhite = 0;
        }
        m_restart = false;
    }

    Histogram histogram;
    BuildHistogram(pixels, width, height, pitch, &histogram);
    const Points smoothed =
        Smooth(histogram, Points{m_previousBlack, m_previousWhite}, RawPoints(histogram, width, height));
    m_previousBlack = smoothed.black;
    m_previousWhite = smoothed.white;
    const Points stretched = LevelsOf(smoothed);
    levels->black = stretched.black;
    levels->white = stretched.white;
    levels->split = Split(m_countdown, m_enabled);
}

}  // namespace OrvaMediaAPI::Impl
