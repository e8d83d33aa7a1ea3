// A frame source that reports to shared tallies instead of keeping counts of
// its own, so a long run need not keep thousands of sources (and their
// frames) alive to count them: each source adds to `painted` when it is
// activated, to `activatedAgain` on a further activation, and to
// `neverActivated` when its last reference goes before any activation.
#pragma once

#include <atomic>
#include <cstdint>

#include "IImageFrameSource.h"
#include "frame/ComPtr.h"
#include "common/HostUnknown.h"
#include "host/objects/UnidentifiedInterface.h"

namespace OrvaTest {

struct SourceTallies {
    std::atomic<uint32_t> painted{0};
    std::atomic<uint32_t> activatedAgain{0};
    std::atomic<uint32_t> neverActivated{0};
};

class CountingFrameSource final
    : public OrvaPlayer::Common::HostUnknown<OrvaMediaAPI::IImageFrameSource, OrvaPlayer::Host::kUnidentifiedInterface> {
public:
    static CountingFrameSource* Create(OrvaMediaAPI::IImageFrame* frame, SourceTallies* tallies) {
        return new CountingFrameSource(frame, tallies);
    }

    int32_t ORVA_CALL Activate(OrvaMediaAPI::IImageFrame** frame) override;

private:
    CountingFrameSource(OrvaMediaAPI::IImageFrame* frame, SourceTallies* tallies) : m_frame(frame), m_tallies(tallies) {}
    ~CountingFrameSource() override;

    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImageFrame> m_frame;
    SourceTallies* m_tallies;
    std::atomic<bool> m_activated{false};
};

}  // namespace OrvaTest
