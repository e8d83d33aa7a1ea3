/*
 * A single atomic exchange tells the first activation from later ones, so callers racing on one
 * source cannot both count as painted.
 */
#include "tests/load/CountingFrameSource.h"

namespace OrvaTest {

int32_t CountingFrameSource::Activate(OrvaMediaAPI::IImageFrame** frame) {
    ++(m_activated.exchange(true) ? m_tallies->activatedAgain : m_tallies->painted);
    *frame = nullptr;
    m_frame.CopyTo(frame);
    return 0;
}

CountingFrameSource::~CountingFrameSource() {
    if (!m_activated.load()) ++m_tallies->neverActivated;
}

}  // namespace OrvaTest
