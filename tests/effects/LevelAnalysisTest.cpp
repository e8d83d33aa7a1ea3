// The CPU half of auto enhance as pure functions and as a running state:
// histogram over groups of 8, black and white points, smoothing, levels and
// the wipe's sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/LevelAnalysis.h"

namespace {

using OrvaMediaAPI::Impl::LevelAnalysis;
using Histogram = LevelAnalysis::Histogram;
using Points = LevelAnalysis::Points;

// A width x height picture of B, G, R, A bytes, all one colour.
std::vector<uint8_t> Uniform(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = b;
        pixels[i + 1] = g;
        pixels[i + 2] = r;
        pixels[i + 3] = a;
    }
    return pixels;
}

uint64_t Total(const Histogram& histogram) {
    uint64_t total = 0;
    for (uint32_t count : histogram) total += count;
    return total;
}

TEST(LevelAnalysisFunctions, HistogramCountsEachChannelsGroupAverageEightTimes) {
    // One row of 16 pixels: two groups. Blue runs 0..7 (average 3) then 8..15
    // (11); green is 200, red 10 or 11 (average 10, the shift truncates);
    // alpha varies and is ignored.
    std::vector<uint8_t> row(16 * 4);
    for (int x = 0; x < 16; ++x) {
        row[4 * x] = uint8_t(x);
        row[4 * x + 1] = 200;
        row[4 * x + 2] = uint8_t(10 + (x % 2));
        row[4 * x + 3] = uint8_t(x * 16);
    }
    Histogram histogram;
    LevelAnalysis::BuildHistogram(row.data(), 16, 1, row.size(), &histogram);
    EXPECT_EQ(histogram[3], 8u);
    EXPECT_EQ(histogram[11], 8u);
    EXPECT_EQ(histogram[200], 16u);
    EXPECT_EQ(histogram[10], 16u);
    EXPECT_EQ(Total(histogram), 48u);

    // A row of 12 pixels: only the first group is complete. Rows are taken
    // at the given pitch, the bytes between them ignored.
    std::vector<uint8_t> padded(2 * 64, 255);
    std::memcpy(padded.data(), Uniform(12, 1, 4, 4, 4).data(), 48);
    std::memcpy(padded.data() + 64, Uniform(12, 1, 6, 6, 6).data(), 48);
    LevelAnalysis::BuildHistogram(padded.data(), 12, 2, 64, &histogram);
    EXPECT_EQ(histogram[4], 24u);
    EXPECT_EQ(histogram[6], 24u);
    EXPECT_EQ(Total(histogram), 48u);
}

TEST(LevelAnalysisFunctions, UniformPicturesGiveTheirPointsAndLevels) {
    const struct {
        uint8_t value;
        Points raw;
        Points smoothed;
        Points levels;
    } cases[] = {
        // black 128 x 0.9 = 115 capped at 100; white 255 - 76 = 179.
        {128, {100, 179}, {100, 179}, {84, 186}},
        // black 0; white 255 - 153 = 102 raised to 130.
        {0, {0, 130}, {0, 130}, {0, 135}},
        // black 255 x 0.9 = 229 capped at 100; white 255. Nothing lies below
        // the black point of 255 (1 % off): it moves a tenth of the way.
        {255, {100, 255}, {239, 255}, {223, 265}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> picture = Uniform(512, 512, c.value, c.value, c.value);
        Histogram histogram;
        LevelAnalysis::BuildHistogram(picture.data(), 512, 512, 512 * 4, &histogram);
        EXPECT_EQ(histogram[c.value], 3u * 512 * 512);
        const Points raw = LevelAnalysis::RawPoints(histogram, 512, 512);
        EXPECT_EQ(raw.black, c.raw.black) << int(c.value);
        EXPECT_EQ(raw.white, c.raw.white) << int(c.value);
        // The first analysis after switching on starts from 255 and 0.
        const Points smoothed = LevelAnalysis::Smooth(histogram, Points{255, 0}, raw);
        EXPECT_EQ(smoothed.black, c.smoothed.black) << int(c.value);
        EXPECT_EQ(smoothed.white, c.smoothed.white) << int(c.value);
        const Points levels = LevelAnalysis::LevelsOf(smoothed);
        EXPECT_EQ(levels.black, c.levels.black) << int(c.value);
        EXPECT_EQ(levels.white, c.levels.white) << int(c.value);
    }
}

TEST(LevelAnalysisFunctions, PointsComeFromTheRunningSumsBeyondThreeTimesTwoThirdsOfAPercent) {
    // T = 5245 for 512 x 512: the black point is the first index where the
    // running sum passes it.
    Histogram histogram{};
    histogram[20] = 5245;  // not beyond T yet
    histogram[21] = 1;
    histogram[240] = 5000;
    histogram[230] = 246;  // 5246 from the top at 230
    histogram[128] = 700000;
    const Points raw = LevelAnalysis::RawPoints(histogram, 512, 512);
    EXPECT_EQ(raw.black, 18);                       // 21 x 0.9 = 18.9
    EXPECT_EQ(raw.white, 255 - int(25 * 0.6));      // 240
    // All entries at one value: both points come from it. (The clamps keep
    // white at 130 or above and black at 100 or below, so white never ends
    // below black.)
    Histogram narrow{};
    narrow[90] = 786432;
    const Points full = LevelAnalysis::RawPoints(narrow, 8, 8);
    EXPECT_EQ(full.black, 81);
    EXPECT_EQ(full.white, 255 - int(165 * 0.6));  // 156
    Histogram inverted{};
    inverted[0] = 10;
    inverted[255] = 10;
    const Points ends = LevelAnalysis::RawPoints(inverted, 1, 1);  // T = 0: the first entry passes it
    EXPECT_EQ(ends.black, 0);
    EXPECT_EQ(ends.white, 255);
}

TEST(LevelAnalysisFunctions, SmoothingMovesAPointAsFarAsItsShareDiffersFromOnePercent) {
    // 100 entries; previous black 50, previous white 200; raw points 11 and 251.
    const struct {
        uint32_t below, above;  // entries below the previous black, at or above the previous white
        Points expected;
    } cases[] = {
        {0, 0, {46, 205}},    // 0 %: a tenth of the way
        {6, 6, {30, 225}},    // 6 %: half way
        {12, 12, {11, 251}},  // 12 %: in full
        {40, 40, {11, 251}},  // far beyond: in full
    };
    for (const auto& c : cases) {
        Histogram histogram{};
        histogram[49] = c.below;
        histogram[200] = c.above;
        histogram[120] = 100 - c.below - c.above;
        const Points smoothed = LevelAnalysis::Smooth(histogram, Points{50, 200}, Points{11, 251});
        EXPECT_EQ(smoothed.black, c.expected.black) << c.below;
        EXPECT_EQ(smoothed.white, c.expected.white) << c.above;
    }
    // At 1 % a point stays (up to the truncation of the float share).
    Histogram onePercent{};
    onePercent[49] = 1;
    onePercent[200] = 1;
    onePercent[120] = 98;
    const Points kept = LevelAnalysis::Smooth(onePercent, Points{50, 200}, Points{11, 251});
    EXPECT_GE(kept.black, 49);
    EXPECT_LE(kept.black, 50);
    EXPECT_GE(kept.white, 200);
    EXPECT_LE(kept.white, 201);
}

TEST(LevelAnalysisFunctions, LevelsSubtractTheOffsetAndWidenTheWhitePoint) {
    EXPECT_EQ(LevelAnalysis::LevelsOf(Points{10, 130}).black, 0);
    EXPECT_EQ(LevelAnalysis::LevelsOf(Points{100, 200}).black, 84);
    EXPECT_EQ(LevelAnalysis::LevelsOf(Points{100, 200}).white, 208);
    EXPECT_EQ(LevelAnalysis::LevelsOf(Points{0, 255}).white, 265);
}

class LevelAnalysisRun : public ::testing::Test {
protected:
    float Next() {
        m_analysis.Analyse(m_picture.data(), 16, 8, 64, &m_levels);
        return m_levels.split;
    }

    LevelAnalysis m_analysis;
    LevelAnalysis::Levels m_levels;
    std::vector<uint8_t> m_picture = Uniform(16, 8, 128, 128, 128);
};

TEST_F(LevelAnalysisRun, WipeRunsInThirtiethsOnAndBackAndTheStageGoesIdle) {
    EXPECT_FALSE(m_analysis.IsActive());
    m_analysis.SetEnabled(true);
    EXPECT_TRUE(m_analysis.IsActive());
    for (int k = 1; k <= 30; ++k) EXPECT_NEAR(Next(), k / 30.0f, 1e-6f) << "analysis " << k;
    EXPECT_EQ(m_levels.split, 1.0f);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(Next(), 1.0f);
    EXPECT_TRUE(m_analysis.IsActive());

    m_analysis.SetEnabled(false);
    for (int k = 1; k <= 30; ++k) EXPECT_NEAR(Next(), (30 - k) / 30.0f, 1e-6f) << "analysis " << k;
    EXPECT_EQ(m_levels.split, 0.0f);
    for (int k = 0; k < 29; ++k) EXPECT_EQ(Next(), 0.0f);
    EXPECT_TRUE(m_analysis.IsActive());
    Next();
    EXPECT_FALSE(m_analysis.IsActive());

    // Idle: an analysis changes nothing any more.
    m_levels = LevelAnalysis::Levels{1, 2, 0.5f};
    m_picture = Uniform(16, 8, 0, 0, 0);
    Next();
    EXPECT_EQ(m_levels.black, 1);
    EXPECT_EQ(m_levels.white, 2);
    EXPECT_EQ(m_levels.split, 0.5f);
}

TEST_F(LevelAnalysisRun, SwitchingOnTakesTheFirstPointsInFullAndRestartsTheCountdown) {
    m_analysis.SetEnabled(true);
    Next();
    EXPECT_EQ(m_levels.black, 84);
    EXPECT_EQ(m_levels.white, 186);
    // A dark picture is followed only gradually...
    m_picture = Uniform(16, 8, 0, 0, 0);
    for (int k = 0; k < 9; ++k) Next();
    const int32_t followed = m_levels.black;
    EXPECT_LT(followed, 84);
    // ...until switching on again takes its points in full, with the wipe
    // starting over.
    m_analysis.SetEnabled(true);
    EXPECT_NEAR(Next(), 1 / 30.0f, 1e-6f);
    EXPECT_EQ(m_levels.black, 0);
    EXPECT_EQ(m_levels.white, 135);
}

}  // namespace
