// One thread hands frames over while another paints, both started together.
// For two frames in three the handing thread waits until the frame has been
// activated by a paint before it hands over the next, so hand-overs land in
// the middle of running paints; the third frame is followed at once by the
// next and is usually dropped. What the run did is counted by the run itself.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "frame/ComPtr.h"
#include "host/objects/ImageFrameSource.h"

namespace PresenterTest {

struct HandOverCounts {
    int paints = 0;                    // paints made by the painting thread
    int paintsDuringHandOvers = 0;     // begun after the first hand-over and ended before the last
    uint32_t paintedDuringHandOvers = 0;  // frames activated by the end of the last hand-over
    bool painterWaitedInVain = false;  // a frame was not painted within seconds
};

// `handOver` gives one source to the presenter; `paint` paints (and
// presents) once. Returns once both threads have ended.
HandOverCounts HandOverWhilePainting(
    const std::vector<OrvaMediaAPI::Impl::ComPtr<OrvaPlayer::Host::ImageFrameSource>>& sources,
    const std::function<void(OrvaPlayer::Host::ImageFrameSource*)>& handOver, const std::function<void()>& paint);

}  // namespace PresenterTest
