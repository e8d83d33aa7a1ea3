/*
 * Counts each Activate call, then either returns the set failure code or gives out the one frame
 * it holds.
 */
#include "host/objects/ImageFrameSource.h"

#include "OrvaResultCodes.h"

namespace OrvaPlayer::Host {

int32_t ImageFrameSource::Activate(OrvaMediaAPI::IImageFrame** frame) {
    ++m_activations;
    if (!frame) return OrvaMediaAPI::ERR_INVALID_ARGUMENT;
    *frame = nullptr;
    int32_t failure = m_failure.load();
    if (failure < 0) return failure;
    m_frame.CopyTo(frame);
    return 0;
}

}  // namespace OrvaPlayer::Host
