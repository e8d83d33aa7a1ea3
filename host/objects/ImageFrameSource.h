// What a host hands to SetInputFrame: one image frame, given out on
// Activate. Counts activations and can be told to fail them.
#pragma once

#include <atomic>
#include <mutex>

#include "IImageFrameSource.h"
#include "frame/ComPtr.h"
#include "common/HostUnknown.h"
#include "host/objects/UnidentifiedInterface.h"

namespace OrvaPlayer::Host {

class ImageFrameSource final : public Common::HostUnknown<OrvaMediaAPI::IImageFrameSource, kUnidentifiedInterface> {
public:
    // Takes a reference to `frame` (may be null: Activate then gives nothing).
    static ImageFrameSource* Create(OrvaMediaAPI::IImageFrame* frame) { return new ImageFrameSource(frame); }

    int32_t ORVA_CALL Activate(OrvaMediaAPI::IImageFrame** frame) override;

    uint32_t ActivationCount() const { return m_activations.load(); }
    // A negative code makes every Activate fail with it; 0 restores success.
    void SetFailure(int32_t code) { m_failure = code; }

private:
    explicit ImageFrameSource(OrvaMediaAPI::IImageFrame* frame) : m_frame(frame) {}

    OrvaMediaAPI::Impl::ComPtr<OrvaMediaAPI::IImageFrame> m_frame;
    std::atomic<uint32_t> m_activations{0};
    std::atomic<int32_t> m_failure{0};
};

}  // namespace OrvaPlayer::Host
