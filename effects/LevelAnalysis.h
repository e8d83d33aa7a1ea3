// The CPU half of auto enhance: a histogram of the analysed picture gives a
// black and a white point, smoothed from analysis to analysis, and the wipe
// position of the transition that switching on or off starts. One lock
// guards the state; the steps are also offered as pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace OrvaMediaAPI::Impl {

class LevelAnalysis {
public:
    // Three entries per pixel: the averages of blue, green and red over
    // groups of 8 pixels, each counted 8 times.
    using Histogram = std::array<uint32_t, 256>;

    struct Points {
        int32_t black;
        int32_t white;
    };

    // What an analysis updates: the levels the program stretches between
    // (0 to 255, the white one up to 265) and the wipe position.
    struct Levels {
        int32_t black = 50;
        int32_t white = 200;
        float split = 0.0f;
    };

    static constexpr int32_t kTransitionLength = 60;
    static constexpr int32_t kTransitionDivisor = 2;
    static constexpr int32_t kBlackOffset = 16;

    // Pixels are B, G, R, A bytes; rows `pitch` bytes apart.
    static void BuildHistogram(const uint8_t* pixels, int32_t width, int32_t height, size_t pitch, Histogram* histogram);
    // The raw points of a width x height picture's histogram.
    static Points RawPoints(const Histogram& histogram, int32_t width, int32_t height);
    // Moves each previous point towards the raw one as far as the share of
    // the picture beyond the previous point differs from 1 %.
    static Points Smooth(const Histogram& histogram, Points previous, Points raw);
    // The levels given to the program for smoothed points.
    static Points LevelsOf(Points smoothed);
    static float Split(int32_t countdown, bool enabled);

    // Switches the enhancement and starts a transition.
    void SetEnabled(bool enabled);
    // The countdown is running or the enhancement is on.
    bool IsActive();
    // One analysis of a picture; leaves `levels` as they are once a switch
    // off has run its course.
    void Analyse(const uint8_t* pixels, int32_t width, int32_t height, size_t pitch, Levels* levels);

private:
    std::mutex m_lock;
    int32_t m_previousBlack = 0;
    int32_t m_previousWhite = 255;
    bool m_enabled = false;
    int32_t m_countdown = 0;
    bool m_restart = true;
};

}  // namespace OrvaMediaAPI::Impl
