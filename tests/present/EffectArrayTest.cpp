// The effect array: placement by index, holes, refusals, removal, the order
// in which Paint runs effects, the frame exchange, and device events.
#include <gtest/gtest.h>

#include "OrvaResultCodes.h"
#include "frame/MultithreadLock.h"
#include "present/DX11Presenter.h"
#include "tests/present/PresenterFixture.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using namespace PresenterTest;

namespace {

using Journal = std::vector<std::string>;

// All effects of a test write "name:Method" lines into one shared journal, so the order of the
// lines is the order in which the presenter called the effects, across effects as well as within
// one.
class EffectArray : public PresenterFixture {
protected:
    // Attach takes over the reference that Create returns without adding one, so the test holds
    // exactly one count on each effect. The reference count checks below rely on that.
    ComPtr<TestEffect> Effect(const char* name) {
        return ComPtr<TestEffect>::Attach(TestEffect::Create(name, &m_journal));
    }
    // Paints a frame and returns the Process calls, in order.
    Journal PaintAndJournal() {
        // Drops what earlier calls wrote, such as adding the effects, so the result holds this
        // paint's calls alone.
        m_journal.clear();
        // The canvas is kept after the paint so that a test can read its pixels. A test that
        // resets the device has to replace it with one of the new device.
        if (!m_canvas) m_canvas = MakeCanvas(64, 36);
        Hand(PatternFrame(64, 36).Get());
        EXPECT_EQ(m_layer->Paint(m_canvas.Get()), 0);
        return m_journal;
    }
    // Fills a frame's texture with one colour.
    void Fill(IImageFrame* frame, uint32_t colour) {
        ComPtr<ID3D11Texture2D> texture;
        ASSERT_EQ(frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf())), 0);
        ComPtr<ID3D11RenderTargetView> view;
        ASSERT_HRESULT_SUCCEEDED(Device()->CreateRenderTargetView(texture.Get(), nullptr, view.GetAddressOf()));
        // The colour is packed as 0xAARRGGBB while the clear takes red, green, blue, alpha as
        // floats: 0xFFFF0000 becomes {1, 0, 0, 1}. The alpha byte is ignored and the frame is made
        // opaque.
        const float rgba[4] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                               (colour & 0xFF) / 255.0f, 1.0f};
        // An immediate context must not be used by two threads at once, so the clear runs under
        // the lock.
        MultithreadLock lock(Context());
        Context()->ClearRenderTargetView(view.Get(), rgba);
    }

    Journal m_journal;
    ComPtr<DX11Canvas> m_canvas;
};

TEST_F(EffectArray, AppendedEffectsRunInOrderWithoutARepaint) {
    ComPtr<TestEffect> e1 = Effect("e1"), e2 = Effect("e2");
    EXPECT_EQ(m_presenter->AddImageEffect(-1, e1.Get()), 0);
    EXPECT_EQ(m_presenter->AddImageEffect(-1, e2.Get()), 0);
    // The sink counts repaint requests. Appending with -1 makes none, unlike the placement past
    // the end in the next test.
    EXPECT_EQ(m_sink->Count(), 0u);
    EXPECT_EQ(e1->initializedWith, m_video.Get());
    EXPECT_EQ(PaintAndJournal(), (Journal{"e1:Process", "e2:Process"}));
}

TEST_F(EffectArray, IndexBeyondTheEndLeavesHolesAndAsksForARepaint) {
    ComPtr<TestEffect> e = Effect("e"), f = Effect("f"), g = Effect("g");
    // In the empty array, index 3 leaves entries 0 to 2 as holes. With f at 1 and g appended at 4,
    // the paint meets f, e, g: the order of the indices, not of the calls.
    EXPECT_EQ(m_presenter->AddImageEffect(3, e.Get()), 0);
    EXPECT_EQ(m_sink->Count(), 1u);
    EXPECT_EQ(m_sink->LastFlags(), INVALIDATE_REPAINT);
    EXPECT_EQ(m_presenter->AddImageEffect(1, f.Get()), 0);  // a hole takes an effect
    EXPECT_EQ(m_presenter->AddImageEffect(-1, g.Get()), 0); // appended after index 3
    EXPECT_EQ(PaintAndJournal(), (Journal{"f:Process", "e:Process", "g:Process"}));
}

TEST_F(EffectArray, RefusalsLeaveTheArrayAsItWas) {
    ComPtr<TestEffect> e1 = Effect("e1"), e2 = Effect("e2"), failing = Effect("failing");
    ASSERT_EQ(m_presenter->AddImageEffect(0, e1.Get()), 0);
    m_journal.clear();

    // Entry 0 holds e1, and an occupied entry is refused rather than replaced or moved along.
    EXPECT_EQ(m_presenter->AddImageEffect(0, e2.Get()), ERR_INVALID_STATE);
    EXPECT_TRUE(m_logging.Logger().Contains(L"already have item at this index: 0"));
    EXPECT_EQ(m_presenter->AddImageEffect(-1, e1.Get()), ERR_INVALID_STATE);
    EXPECT_TRUE(m_logging.Logger().Contains(L"is already in array"));
    // Entry 5 is free, so this refusal can come only from e1 being in the array already.
    EXPECT_EQ(m_presenter->AddImageEffect(5, e1.Get()), ERR_INVALID_STATE);
    EXPECT_EQ(m_journal, Journal{});  // refused before Initialize

    // An arbitrary code that the presenter would not produce itself, which shows that the effect's
    // own result is handed back unchanged.
    failing->initializeResult = -777;
    EXPECT_EQ(m_presenter->AddImageEffect(-1, failing.Get()), -777);
    EXPECT_TRUE(m_logging.Logger().Contains(L"pEffect->Initialize failed: qr = -777"));

    EXPECT_EQ(m_presenter->AddImageEffect(-1, nullptr), ERR_INVALID_ARGUMENT);
    // The first index past the limit and the largest 32-bit int are argument errors, whereas a
    // taken entry or a duplicate is a state error.
    EXPECT_EQ(m_presenter->AddImageEffect(DX11Presenter::kMaxEffectIndex + 1, e2.Get()), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(m_presenter->AddImageEffect(0x7FFFFFFF, e2.Get()), ERR_INVALID_ARGUMENT);

    // Covers every message recorded so far, so a line from another function or at another level
    // would fail the test too.
    for (const auto& message : m_logging.Logger().Messages()) {
        EXPECT_EQ(message.level, 1u) << std::string(message.text.begin(), message.text.end());
        EXPECT_EQ(message.function, L"OrvaMediaAPI::Impl::DX11Presenter::AddImageEffect");
    }
    EXPECT_EQ(PaintAndJournal(), Journal{"e1:Process"});
    // The refused effects were not kept: the presenter holds no reference.
    EXPECT_EQ(failing->AddRef(), 2u);
    // Gives back the count that the check above took. AddRef returned 2, the test's own reference
    // plus that one; a reference kept by the presenter would have made it 3.
    failing->Release();
}

TEST_F(EffectArray, RemovingKeepsTheIndicesOfLaterEffects) {
    ComPtr<TestEffect> e1 = Effect("e1"), e2 = Effect("e2"), e3 = Effect("e3");
    ASSERT_EQ(m_presenter->AddImageEffect(-1, e1.Get()), 0);
    ASSERT_EQ(m_presenter->AddImageEffect(-1, e2.Get()), 0);
    m_sink->ResetCount();

    // The result is the count left once the presenter let go: ours.
    EXPECT_EQ(m_presenter->RemoveImageEffect(e1.Get()), 1);
    EXPECT_EQ(m_sink->Count(), 1u);
    EXPECT_EQ(PaintAndJournal(), Journal{"e2:Process"});
    // e2 still sits at index 1. Had it moved down to 0, this call would be refused with
    // ERR_INVALID_STATE.
    EXPECT_EQ(m_presenter->AddImageEffect(0, e3.Get()), 0);  // entry 0 is free again
    EXPECT_EQ(PaintAndJournal(), (Journal{"e3:Process", "e2:Process"}));

    EXPECT_EQ(m_presenter->RemoveImageEffect(e1.Get()), 1);  // not in the array any more
    // Null has no reference count to report, so a recognisable sink result shows where the
    // returned value comes from.
    m_sink->SetResult(6);
    EXPECT_EQ(m_presenter->RemoveImageEffect(nullptr), 6);  // the repaint request's result
}

TEST_F(EffectArray, DisabledEffectsAreSkipped) {
    ComPtr<TestEffect> off = Effect("off"), on = Effect("on"), other = Effect("other");
    // Being disabled or of an unknown kind does not stop an effect from being added; it is passed
    // over when painting.
    off->enabled = FALSE;
    other->type = 7;  // unknown kinds are not run
    ASSERT_EQ(m_presenter->AddImageEffect(-1, off.Get()), 0);
    ASSERT_EQ(m_presenter->AddImageEffect(-1, on.Get()), 0);
    ASSERT_EQ(m_presenter->AddImageEffect(-1, other.Get()), 0);
    EXPECT_EQ(PaintAndJournal(), Journal{"on:Process"});
}

TEST_F(EffectArray, FilterEffectsChainAndTheLastOneIsShown) {
    ComPtr<TestEffect> e1 = Effect("e1"), e2 = Effect("e2");
    uint32_t seenBySecond = 0;
    e1->action = [&](IImageFrame* source, IImageFrame* target) { Fill(target, 0xFFFF0000); };
    e2->action = [&](IImageFrame* source, IImageFrame* target) {
        // Read inside the pass and before the fill, so the value is the picture e2 is given at
        // that moment.
        seenBySecond = ReadFrame(source).Pixel32(10, 10);
        Fill(target, 0xFF00FF00);
    };
    ASSERT_EQ(m_presenter->AddImageEffect(-1, e1.Get()), 0);
    ASSERT_EQ(m_presenter->AddImageEffect(-1, e2.Get()), 0);
    PaintAndJournal();

    ASSERT_EQ(e1->processed.size(), 1u);
    ASSERT_EQ(e2->processed.size(), 1u);
    // Two frames are enough for the chain because they swap roles after each filter: e1 reads A
    // and writes B, then e2 reads B and writes A.
    EXPECT_EQ(e2->processed[0].first, e1->processed[0].second);   // reads what e1 wrote
    EXPECT_EQ(e2->processed[0].second, e1->processed[0].first);   // into the frame e1 read
    EXPECT_TRUE(Near(seenBySecond, 0xFFFF0000)) << Hex(seenBySecond);
    uint32_t shown = Read(m_canvas.Get()).Pixel32(32, 18);
    // The probe is the middle of the 64 x 36 canvas. Green there means the last target was drawn;
    // red would mean that e2's output was lost.
    EXPECT_TRUE(Near(shown, 0xFF00FF00)) << Hex(shown);
    // Both frames carry the source attributes.
    EXPECT_TRUE(e1->processed[0].second->GetAttributes()->HasKey(ATTR_SOURCE_WIDTH));
}

// A filter that fails has not written its target; the next effect and the
// screen get the picture the failed one was given.
TEST_F(EffectArray, FailedFilterIsPassedOver) {
    ComPtr<TestEffect> good = Effect("good"), failing = Effect("failing"), last = Effect("last");
    good->action = [&](IImageFrame*, IImageFrame* target) { Fill(target, 0xFF0000FF); };
    failing->processResult = ERR_INVALID_STATE;
    ASSERT_EQ(m_presenter->AddImageEffect(-1, good.Get()), 0);
    ASSERT_EQ(m_presenter->AddImageEffect(-1, failing.Get()), 0);
    ASSERT_EQ(m_presenter->AddImageEffect(-1, last.Get()), 0);
    // An in-place effect works on the picture it is given, so the frame it receives is the one
    // that goes on to the screen.
    last->type = IMAGE_EFFECT_TYPE_IN_PLACE;
    EXPECT_EQ(PaintAndJournal(), (Journal{"good:Process", "failing:Process", "last:Process"}));
    ASSERT_EQ(last->processed.size(), 1u);
    // good wrote frame B, and failing read B but did not complete A. The frames are therefore not
    // swapped, and last receives B with good's blue in it.
    EXPECT_EQ(last->processed[0].first, good->processed[0].second);
    uint32_t shown = Read(m_canvas.Get()).Pixel32(32, 18);
    EXPECT_TRUE(Near(shown, 0xFF0000FF)) << Hex(shown);
}

TEST_F(EffectArray, DeviceLossAndResetReachTheEffectsAndThePresenterPaintsAgain) {
    ComPtr<TestEffect> e1 = Effect("e1"), e2 = Effect("e2");
    ASSERT_EQ(m_presenter->AddImageEffect(0, e1.Get()), 0);
    // The hole at index 1 must be stepped over by the device events as well as by the paint.
    ASSERT_EQ(m_presenter->AddImageEffect(2, e2.Get()), 0);  // with a hole between
    PaintAndJournal();

    m_journal.clear();
    m_layer->OnDeviceLost();
    EXPECT_EQ(m_journal, (Journal{"e1:OnDeviceLost", "e2:OnDeviceLost"}));
    // Keeps the canvas of the old device at hand, since m_canvas is replaced after the reset.
    ComPtr<DX11Canvas> oldCanvas = m_canvas;
    // Wipes the picture of the earlier paint. Without this, the pixel check below could not tell a
    // skipped paint from one that drew.
    FillCanvas(oldCanvas.Get(), kCanvasClear);
    m_journal.clear();
    EXPECT_EQ(m_layer->Paint(oldCanvas.Get()), 0);
    EXPECT_EQ(m_journal, Journal{});
    EXPECT_EQ(Read(oldCanvas.Get()).Pixel32(32, 18), kCanvasClear);

    // The video device is reset before the layer hears of it, so that the presenter and its
    // effects find the new device when OnDeviceReset reaches them.
    ASSERT_EQ(m_video->ResetDevice(), 0);
    m_layer->OnDeviceReset();
    EXPECT_EQ(m_journal, (Journal{"e1:OnDeviceReset", "e2:OnDeviceReset"}));

    // No frame survives the loss: nothing to paint until the host sets one.
    m_canvas = MakeCanvas(64, 36);
    m_journal.clear();
    // Calls Paint directly because PaintAndJournal would hand over a new frame first, and this
    // step needs the presenter without one.
    EXPECT_EQ(m_layer->Paint(m_canvas.Get()), 0);
    EXPECT_EQ(m_journal, Journal{});
    EXPECT_EQ(Read(m_canvas.Get()).Pixel32(32, 18), kCanvasClear);

    // A frame of the new device is painted, effects included.
    EXPECT_EQ(PaintAndJournal(), (Journal{"e1:Process", "e2:Process"}));
    // The point 8, 8 lies in the top left quadrant of the 64 x 36 pattern, so the new picture has
    // come through both effects to the canvas.
    EXPECT_TRUE(Near(Read(m_canvas.Get()).Pixel32(8, 8), kTopLeft));
}

TEST_F(EffectArray, FrameOfTheLostDeviceIsNotDrawn) {
    // Made before the loss, so its texture belongs to the old device although it is handed over
    // after the reset.
    ComPtr<IImageFrame> oldFrame = PatternFrame(64, 36);
    m_layer->OnDeviceLost();
    ASSERT_EQ(m_video->ResetDevice(), 0);
    m_layer->OnDeviceReset();
    m_canvas = MakeCanvas(64, 36);
    Hand(oldFrame.Get());
    // A frame of another device is not an error for the caller: Paint returns 0 and the canvas
    // keeps its clear colour.
    EXPECT_EQ(m_layer->Paint(m_canvas.Get()), 0);
    EXPECT_EQ(Read(m_canvas.Get()).Pixel32(32, 18), kCanvasClear);
}

}  // namespace
