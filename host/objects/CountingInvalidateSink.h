// The host's repaint request sink: counts the requests, keeps the last flags
// and can run a host action (a paint, say) from inside the request, as a
// player that paints synchronously does.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "IInvalidateSink.h"
#include "common/HostUnknown.h"

namespace OrvaPlayer::Host {

class CountingInvalidateSink final : public Common::HostUnknown<OrvaMediaAPI::IInvalidateSink, OrvaMediaAPI::IID_IInvalidateSink> {
public:
    static CountingInvalidateSink* Create() { return new CountingInvalidateSink(); }

    int32_t ORVA_CALL Invalidate(uint32_t flags) override;

    uint32_t Count() const { return m_count.load(); }
    uint32_t LastFlags() const { return m_lastFlags.load(); }
    void ResetCount() { m_count = 0; }
    // What Invalidate returns (0 unless set).
    void SetResult(int32_t result) { m_result = result; }
    // Runs inside every Invalidate; null removes it.
    void SetAction(std::function<void()> action);

private:
    CountingInvalidateSink() = default;

    std::atomic<uint32_t> m_count{0};
    std::atomic<uint32_t> m_lastFlags{0};
    std::atomic<int32_t> m_result{0};
    std::mutex m_actionLock;
    std::function<void()> m_action;
};

}  // namespace OrvaPlayer::Host
