// A frame whose aspect ratio cannot be used (not positive, or beyond 1:16
// to 16:1) is drawn in its own shape, as a frame without a ratio, and the
// log says so once per frame source; through the module's export.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "OrvaAttributeKeys.h"
#include "tests/present/ModuleHostFixture.h"

using namespace OrvaMediaAPI;

namespace PresenterTest {
namespace {

class UnusableAspectRatio : public ModuleHostFixture {
protected:
    // A 60 x 60 frame of four coloured quadrants carrying the ratio n:d.
    ComPtr<IImageFrame> SquareWithRatio(uint32_t numerator, uint32_t denominator) {
        ComPtr<IImageFrame> frame = PatternFrame(60, 60);
        if (!frame) return frame;
        frame->GetAttributes()->SetUINT32(ATTR_ASPECT_NUMERATOR, numerator);
        frame->GetAttributes()->SetUINT32(ATTR_ASPECT_DENOMINATOR, denominator);
        return frame;
    }
    size_t RatioLines() const {
        size_t count = 0;
        for (const auto& message : m_logging.Logger().Messages())
            if (message.text.rfind(L"Aspect ratio ", 0) == 0) {
                EXPECT_EQ(message.level, 2u) << message.text;
                ++count;
            }
        return count;
    }
};

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

TEST_F(UnusableAspectRatio, FrameIsDrawnInItsOwnShapeWithOneLinePerSource) {
    struct Case {
        uint32_t numerator, denominator;
        const wchar_t* line;  // the log line's ratio
    } cases[] = {
        {uint32_t(-16), 9, L"-16:9"},
        {2147483647u, 1, L"2147483647:1"},
        {1, 2147483647u, L"1:2147483647"},
        {65535, 1, L"65535:1"},
        {17, 1, L"17:1"},
        {1, 17, L"1:17"},
        {16, 0, L"16:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_logging.Logger().ClearMessages();
        ComPtr<IImageFrame> frame = SquareWithRatio(c.numerator, c.denominator);
        ASSERT_TRUE(frame);
        for (int source = 0; source < 2; ++source) {
            ComPtr<OrvaPlayer::Host::ImageFrameSource> handed = Hand(frame.Get());
            for (int paint = 0; paint < 3; ++paint) {
                if (paint > 0) ASSERT_EQ(m_presenter->SetInputFrame(handed.Get(), INVALIDATE_REPAINT), 0);
                int32_t result = -1;
                const Capture shown = PaintOnce(&result);
                EXPECT_EQ(result, 0);
                ASSERT_EQ(shown.width, 320);
                ASSERT_EQ(shown.height, 180);
                // The square fitted: 180 x 180 at x = 70 to 250.
                EXPECT_EQ(shown.At(68, 90), kBackgroundPixel);
                EXPECT_EQ(shown.At(72, 45), kRed);
                EXPECT_EQ(shown.At(247, 45), kGreen);
                EXPECT_EQ(shown.At(72, 135), kBlue);
                EXPECT_EQ(shown.At(247, 135), kWhite);
                EXPECT_EQ(shown.At(252, 90), kBackgroundPixel);
            }
            RECT rect = {};
            EXPECT_EQ(m_presenter->GetDisplayRect(320, 180, &rect), 1);
            EXPECT_EQ(rect.left, 70);
            EXPECT_EQ(rect.top, 0);
            EXPECT_EQ(rect.right, 250);
            EXPECT_EQ(rect.bottom, 180);
            // One line for each source, whatever the number of paints.
            EXPECT_EQ(RatioLines(), size_t(source + 1));
        }
        bool named = false;
        for (const auto& message : m_logging.Logger().Messages())
            named |= message.text.rfind(std::wstring(L"Aspect ratio ") + c.line + L" ", 0) == 0;
        EXPECT_TRUE(named);
    }
}

// Usable ratios at the ends of the range still shape the picture, and
// neither they nor a frame without a ratio log anything.
TEST_F(UnusableAspectRatio, RatiosInRangeShapeThePictureQuietly) {
    struct Case {
        uint32_t numerator, denominator;
        LONG left, right, top, bottom;  // where the picture lands in 320 x 180
    } cases[] = {
        {16, 1, 0, 320, 80, 100},   // 320 x 20
        {1, 16, 155, 164, 0, 180},  // 3 x 60 (whole pixels), fitted: 9 x 180
        {16, 9, 0, 320, 0, 180},
        {0, 0, 70, 250, 0, 180},    // no ratio: the frame's own shape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + ":" + std::to_string(c.denominator));
        m_logging.Logger().ClearMessages();
        ComPtr<IImageFrame> frame = SquareWithRatio(c.numerator, c.denominator);
        ASSERT_TRUE(frame);
        Hand(frame.Get());
        const Capture shown = PaintOnce();
        ASSERT_EQ(shown.width, 320);
        RECT rect = {};
        ASSERT_EQ(m_presenter->GetDisplayRect(320, 180, &rect), 1);
        EXPECT_NEAR(rect.left, c.left, 1);
        EXPECT_NEAR(rect.right, c.right, 1);
        EXPECT_NEAR(rect.top, c.top, 1);
        EXPECT_NEAR(rect.bottom, c.bottom, 1);
        // Drawn where the rectangle says: inside its middle, not just outside.
        const int midX = (rect.left + rect.right) / 2, midY = (rect.top + rect.bottom) / 2;
        EXPECT_NE(shown.At(midX, midY), kBackgroundPixel);
        if (rect.top > 1) EXPECT_EQ(shown.At(midX, rect.top - 2), kBackgroundPixel);
        if (rect.left > 1) EXPECT_EQ(shown.At(rect.left - 2, midY), kBackgroundPixel);
        EXPECT_EQ(RatioLines(), 0u);
    }
}

}  // namespace
}  // namespace PresenterTest
