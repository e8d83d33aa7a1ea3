// Input frames: dropping, activation at paint time, repaint of the last
// frame, failed activation and clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "OrvaResultCodes.h"
#include "tests/present/HandOverRun.h"
#include "tests/present/PresenterFixture.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using namespace PresenterTest;

namespace {

// Opaque colours in 0xAARRGGBB order, far enough apart that Near cannot take one for the other.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;

// Counts messages equal to the whole text. The list is held in a local variable so that begin and
// end belong to the same vector.
size_t CountTexts(const OrvaPlayer::Host::RecordingLogger& logger, const std::wstring& text) {
    std::vector<std::wstring> texts = logger.Texts();
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

class FrameHandOver : public PresenterFixture {};

// With no frame set, a paint succeeds and draws nothing, not even a background.
TEST_F(FrameHandOver, PaintBeforeAnyFrameLeavesTheCanvasAlone) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_EQ(Read(canvas.Get()).Pixel32(16, 16), kCanvasClear);
}

TEST_F(FrameHandOver, SecondFrameBeforeAPaintDropsTheFirst) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    ComPtr<OrvaPlayer::Host::ImageFrameSource> first = Source(SolidFrame(32, 32, kRed).Get());
    ComPtr<OrvaPlayer::Host::ImageFrameSource> second = Source(SolidFrame(32, 32, kGreen).Get());
    EXPECT_EQ(m_presenter->SetInputFrame(first.Get(), 7), 0);
    EXPECT_EQ(m_presenter->SetInputFrame(second.Get(), 7), 0);
    // Each hand-over asks for its own repaint, so two calls give two requests even though the
    // first frame is dropped.
    EXPECT_EQ(m_sink->Count(), 2u);
    EXPECT_EQ(m_sink->LastFlags(), 7u);  // the caller's flag, passed through
    EXPECT_EQ(CountTexts(m_logging.Logger(), L"Drop frame."), 1u);
    auto messages = m_logging.Logger().Messages();
    ASSERT_FALSE(messages.empty());
    // The drop is the last message written. Its level is 3, where a failed or refused call in the
    // effect array tests logs at level 1.
    EXPECT_EQ(messages.back().level, 3u);
    EXPECT_EQ(messages.back().file, L"DX11Presenter");
    EXPECT_EQ(messages.back().function, L"OrvaMediaAPI::Impl::DX11Presenter::SetInputFrame");

    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    // Activation waits for the paint, so a source replaced before then is not activated at all.
    EXPECT_EQ(first->ActivationCount(), 0u);
    EXPECT_EQ(second->ActivationCount(), 1u);
    EXPECT_TRUE(Near(Read(canvas.Get()).Pixel32(16, 16), kGreen));
    // Painted, so the next frame drops nothing.
    Hand(SolidFrame(32, 32, kRed).Get());
    EXPECT_EQ(CountTexts(m_logging.Logger(), L"Drop frame."), 1u);
}

TEST_F(FrameHandOver, RepaintReusesTheActivatedFrame) {
    ComPtr<OrvaPlayer::Host::ImageFrameSource> source = Hand(SolidFrame(32, 32, kGreen).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    // Wipes the first picture, so the green found below must have been drawn by the second paint.
    FillCanvas(canvas.Get(), kCanvasClear);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_EQ(source->ActivationCount(), 1u);
    EXPECT_TRUE(Near(Read(canvas.Get()).Pixel32(16, 16), kGreen));

    // The same source handed over again is activated again.
    EXPECT_EQ(m_presenter->SetInputFrame(source.Get(), INVALIDATE_REPAINT), 0);
    // What makes a source pending is the call to SetInputFrame, not a change of pointer, so the
    // count goes from 1 to 2.
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_EQ(source->ActivationCount(), 2u);
}

TEST_F(FrameHandOver, FailedActivationDrawsNothingAndKeepsTheFramePending) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    // Gives the presenter an activated red frame first, so that there is an old picture it could
    // wrongly fall back on.
    Hand(SolidFrame(32, 32, kRed).Get());
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);

    ComPtr<OrvaPlayer::Host::ImageFrameSource> failing = Hand(SolidFrame(32, 32, kGreen).Get());
    // Set after the hand-over and still in time, because the source is first activated by the
    // paint below.
    failing->SetFailure(-123);
    FillCanvas(canvas.Get(), kCanvasClear);
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_EQ(Read(canvas.Get()).Pixel32(16, 16), kCanvasClear);  // not even the last picture
    EXPECT_TRUE(m_logging.Logger().Contains(L"Activate image frame failed: qr = -123"));

    failing->SetFailure(0);
    // No new hand-over comes before this paint: the source stayed pending and is tried again. The
    // count of 2 is the failed attempt plus this one.
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_EQ(failing->ActivationCount(), 2u);
    EXPECT_TRUE(Near(Read(canvas.Get()).Pixel32(16, 16), kGreen));
}

TEST_F(FrameHandOver, ClearInputFrameForgetsFrameAndSource) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    ComPtr<OrvaPlayer::Host::ImageFrameSource> source = Hand(SolidFrame(32, 32, kGreen).Get());
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    // Now there is both an activated green frame and a pending red one. Clearing has to forget the
    // two of them, or the paint below would show one of these colours.
    Hand(SolidFrame(32, 32, kRed).Get());  // pending, never painted
    m_sink->ResetCount();
    m_sink->SetResult(4);
    EXPECT_EQ(m_presenter->ClearInputFrame(), 4);  // the repaint request's result
    EXPECT_EQ(m_sink->Count(), 1u);
    FillCanvas(canvas.Get(), kCanvasClear);
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_EQ(Read(canvas.Get()).Pixel32(16, 16), kCanvasClear);
    // Cleared, not dropped: the next frame is not reported as a drop.
    size_t drops = CountTexts(m_logging.Logger(), L"Drop frame.");
    Hand(SolidFrame(32, 32, kRed).Get());
    EXPECT_EQ(CountTexts(m_logging.Logger(), L"Drop frame."), drops);
}

// One thread hands over frames while another paints, both started together
// and alternating (HandOverWhilePainting): no deadlock, every frame either
// painted (activated once) or dropped (never activated, reported once), and
// the paints really ran while frames were being handed over.
TEST_F(FrameHandOver, FramesFromOneThreadWhileAnotherPaints) {
    constexpr int kFrames = 300;
    ComPtr<DX11Canvas> canvas = MakeCanvas(64, 36);
    std::vector<ComPtr<IImageFrame>> frames;
    // The colours repeat every four frames. The last index is 299, and 299 % 4 = 3, so the run
    // ends on white, which the final pixel check expects.
    for (uint32_t colour : {kRed, kGreen, 0xFF0000FFu, 0xFFFFFFFFu}) frames.push_back(SolidFrame(64, 36, colour));
    std::vector<ComPtr<OrvaPlayer::Host::ImageFrameSource>> sources;
    // The four pictures are shared, but each hand-over has a source of its own, so its activation
    // count tells what became of that one frame.
    for (int i = 0; i < kFrames; ++i) sources.push_back(Source(frames[i % frames.size()].Get()));

    HandOverCounts counts = HandOverWhilePainting(
        sources,
        [&](OrvaPlayer::Host::ImageFrameSource* source) {
            EXPECT_EQ(m_presenter->SetInputFrame(source, INVALIDATE_REPAINT), 0);
        },
        [&] { EXPECT_EQ(m_layer->Paint(canvas.Get()), 0); });
    // If the painter waited in vain, the counts below would say nothing about the two threads
    // together, so the test ends here.
    ASSERT_FALSE(counts.painterWaitedInVain);
    // If the last frame is still pending it is activated now; if it was painted already, this is a
    // repaint and does not activate it again.
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);  // the last frame is painted at the latest now

    uint32_t activated = 0;
    for (const auto& source : sources) {
        EXPECT_LE(source->ActivationCount(), 1u);
        activated += source->ActivationCount();
    }
    const size_t dropped = CountTexts(m_logging.Logger(), L"Drop frame.");
    // Each source ends in one of the two groups: 180 painted would have to go with 120 dropped. A
    // smaller sum means a frame vanished without a report, a larger one that a frame was counted
    // twice.
    EXPECT_EQ(activated + dropped, size_t(kFrames)) << activated << " painted, " << dropped << " dropped";
    // At least 100 of the 300. Had all hand-overs come before the first paint, 1 painted and 299
    // dropped would still add up, so the sum alone does not prove that the threads overlapped.
    EXPECT_GE(counts.paintedDuringHandOvers, uint32_t(kFrames / 3));
    EXPECT_GE(counts.paintsDuringHandOvers, kFrames / 3);
    EXPECT_EQ(sources.back()->ActivationCount(), 1u);
    EXPECT_TRUE(Near(Read(canvas.Get()).Pixel32(32, 18), 0xFFFFFFFF));  // the last frame's colour
    std::printf("%d paints (%d during the hand-overs), %u frames painted (%u during the hand-overs), %zu dropped\n",
                counts.paints, counts.paintsDuringHandOvers, activated, counts.paintedDuringHandOvers, dropped);
}

}  // namespace
