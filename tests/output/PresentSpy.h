// While alive, IDXGISwapChain::Present (slot 8) of every swap chain first
// records what is about to be shown: the swap chain's window, its buffers'
// size and format and, when asked, pixels of the back buffer. Then it
// presents as usual.
#pragma once

#include <dxgi1_2.h>

#include <cstdint>
#include <vector>

#include "tests/support/VtablePatch.h"

namespace OrvaTest {

struct PresentedFrame {
    HWND window = nullptr;
    UINT width = 0;
    UINT height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::vector<uint32_t> pixels;  // at the spy's points, as stored in the buffer
};

// One at a time: a second spy on the slot would call the first as its
// original.
class PresentSpy {
public:
    // A point as a fraction of the buffer's width and height.
    struct Point {
        float x, y;
    };
    PresentSpy(IDXGISwapChain* sample, std::vector<Point> points = {});
    PresentSpy(const PresentSpy&) = delete;
    PresentSpy& operator=(const PresentSpy&) = delete;
    ~PresentSpy();

    std::vector<PresentedFrame> Frames() const;

private:
    VtablePatch m_patch;
};

}  // namespace OrvaTest
