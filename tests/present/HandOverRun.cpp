/*
 * Runs a paint loop on a second thread against hand-overs made on the calling thread, sharing two
 * atomic flags and two atomic counters. The calling thread paces itself by the activation count of
 * the source just handed over. At the end it clears one flag, sets the other, joins the painter
 * and only then copies the counters out.
 */
#include "tests/present/HandOverRun.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/StartLine.h"

namespace PresenterTest {

HandOverCounts HandOverWhilePainting(
    const std::vector<OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Host::ImageFrameSource>>& sources,
    const std::function<void(OrvaPlayer::Host::ImageFrameSource*)>& handOver, const std::function<void()>& paint) {
    HandOverCounts counts;
    OrvaTest::StartLine start(2);
    std::atomic<bool> handingOver{false}, done{false};
    std::atomic<int> paints{0}, paintsDuring{0};

    std::thread painter([&] {
        start.Arrive();
        while (!done.load()) {
            const bool begunDuring = handingOver.load();
            paint();
            ++paints;
            // The flag is read before and after the paint, so one that straddles the start or the
            // end is left out.
            if (begunDuring && handingOver.load()) ++paintsDuring;
        }
    });

    start.Arrive();
    handingOver = true;
    for (size_t i = 0; i < sources.size(); ++i) {
        handOver(sources[i].Get());
        // Of five sources only 1 and 2 are waited for: 0 and 3 divide by three, and 4 is the last.
        if (i % 3 == 0 || i + 1 == sources.size()) continue;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sources[i]->ActivationCount() == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        if (sources[i]->ActivationCount() == 0) {
            counts.painterWaitedInVain = true;
            break;
        }
    }
    for (const auto& source : sources) counts.paintedDuringHandOvers += source->ActivationCount();
    handingOver = false;
    done = true;
    painter.join();
    counts.paints = paints.load();
    counts.paintsDuringHandOvers = paintsDuring.load();
    return counts;
}

}  // namespace PresenterTest
