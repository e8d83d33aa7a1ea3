// While alive, IDXGISwapChain::Present of every swap chain presents as
// usual, except that after each Arm the next call returns
// DXGI_ERROR_DEVICE_REMOVED without presenting: a device removed under a
// running player.
#pragma once

#include <memory>

namespace OrvaTest {

class PresentLoss {
public:
    PresentLoss();
    PresentLoss(const PresentLoss&) = delete;
    PresentLoss& operator=(const PresentLoss&) = delete;
    ~PresentLoss();

    bool Applied() const;
    // Callable from any thread.
    void Arm();
    // Presents that reported the removed device so far.
    int Injected() const;

private:
    struct Sample;
    std::unique_ptr<Sample> m_sample;
};

}  // namespace OrvaTest
