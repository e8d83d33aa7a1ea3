// A host's interface thread changes the presenter's settings while its
// video thread paints in a loop: each setter must get its turn within about
// one paint instead of waiting behind a run of them. Through the module's
// exported factory; the check counts the paints that finish during each
// setter call, never any time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "ICanvas.h"
#include "IImageAdjustColor.h"
#include "IImageEffect.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "frame/ComPtr.h"
#include "tests/present/ModuleHostFixture.h"

using namespace OrvaMediaAPI;
using namespace PresenterTest;
using OrvaMediaAPI::Impl::ComPtr;

namespace {

using SettersWhilePainting = ModuleHostFixture;

TEST_F(SettersWhilePainting, EachSetterWaitsForAtMostAboutOnePaint) {
    Hand(PatternFrame(320, 180).Get());
    ComPtr<ICanvas> canvas;
    ASSERT_EQ(m_chain->CreateCanvas(320, 180, CANVAS_TAG_BACK_BUFFER, canvas.GetAddressOf()), 0);
    ComPtr<IImageAdjustColor> adjust;
    ASSERT_EQ(OrvaTest::ModuleFactory()->CreateEffectAdjustColor(m_logging.Attributes(), adjust.GetAddressOf()), 0);
    ComPtr<IImageEffect> effect;
    ASSERT_EQ(adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())), S_OK);

    // The interface thread reacts to each finished paint with one setter
    // call, as a host's window thread reacts to a message, and notes how
    // many paints finished while that call waited (the call still waiting
    // when the painting stops counts the paints until then). The painting
    // goes on until kCalls calls are made (kMostPaints at most, for a
    // machine so busy that the interface thread hardly runs).
    constexpr size_t kCalls = 100;
    constexpr int kMostPaints = 30000;
    std::mutex paintLock;
    std::condition_variable paintDone;
    bool painting = true;
    int paints = 0;
    std::atomic<int> failures{0};
    std::vector<int> waits;
    auto paintsSoFar = [&] {
        std::lock_guard<std::mutex> guard(paintLock);
        return paints;
    };
    auto fewerCallsThanWanted = [&] {
        std::lock_guard<std::mutex> guard(paintLock);
        return waits.size() < kCalls;
    };
    std::thread setter([&] {
        int seen = 0;
        for (uint32_t i = 0;; ++i) {
            {
                std::unique_lock<std::mutex> guard(paintLock);
                paintDone.wait(guard, [&] { return !painting || paints != seen; });
                if (!painting) break;
            }
            const int before = paintsSoFar();
            int32_t qr = 0;
            // Rotation, placement, mirroring and the effect array, in turn.
            switch (i % 5) {
                case 0: qr = m_presenter->SetRotation(i / 5 % 4); break;
                case 1: qr = m_presenter->SetDisplayMode(DISPLAY_MODE_FIT + i / 5 % 2); break;
                case 2: qr = m_presenter->SetMirror(i / 5 % 2); break;
                case 3: qr = m_presenter->AddImageEffect(-1, effect.Get()); break;
                case 4: qr = m_presenter->RemoveImageEffect(effect.Get()) >= 0 ? 0 : -1; break;
            }
            std::lock_guard<std::mutex> guard(paintLock);
            seen = paints;
            if (qr < 0) ++failures;
            waits.push_back(seen - before);
        }
    });
    int painted = 0;
    for (; painted < kMostPaints && fewerCallsThanWanted(); ++painted) {
        if (m_layer->Paint(canvas.Get()) < 0) break;
        {
            std::lock_guard<std::mutex> guard(paintLock);
            ++paints;
        }
        paintDone.notify_one();
    }
    {
        std::lock_guard<std::mutex> guard(paintLock);
        painting = false;
    }
    paintDone.notify_one();
    setter.join();
    m_presenter->RemoveImageEffect(effect.Get());

    EXPECT_EQ(failures.load(), 0);
    ASSERT_GE(waits.size(), 20u) << "calls during " << painted << " paints";
    std::vector<int> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    const long longWaits = std::count_if(waits.begin(), waits.end(), [](int wait) { return wait > 2; });
    std::printf("%zu setter calls during %d paints; paints finished during a call: median %d, most %d; "
                "%ld calls waited through more than two\n",
                waits.size(), painted, sorted[sorted.size() / 2], sorted.back(), longWaits);
    // Turns taken in order: a call waits for the paint under way (the paint
    // that finishes as it starts may count too), then the next paint waits
    // for it; only a call cut off from the processor before it queues can
    // see more. A lock that the painting thread takes back at once leaves
    // calls waiting through dozens or hundreds of paints.
    EXPECT_LE(sorted[sorted.size() / 2], 1);
    EXPECT_LE(longWaits * 10, std::max(20l, long(waits.size())))
        << longWaits << " of " << waits.size() << " setter calls waited through more than two paints";
}

}  // namespace
