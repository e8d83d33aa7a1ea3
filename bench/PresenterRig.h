// A presenter as a host drives it for the paint benchmarks: canvas chain,
// image factory and presenter made through the exported factory, two
// off-screen canvases of one size that the paints alternate between (a
// paint that overwrites the last one's work may be dropped), noise pictures
// to paint, and the timing of a run of paints (a new frame each time, as in
// playback) with the GPU objects they make.
#pragma once

#include <cstdint>

#include "ICanvasChain.h"
#include "IImageFactory.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "bench/BenchHost.h"
#include "host/objects/ImageFrameSource.h"

namespace OrvaBench {

class PresenterRig {
public:
    // Prints what failed; check Ready() before use.
    PresenterRig(BenchHost& host, int canvasWidth = 1920, int canvasHeight = 1080);

    bool Ready() const { return m_canvas[1] != nullptr; }
    OrvaMediaAPI::IImagePresenter* Presenter() const { return m_presenter.Get(); }
    OrvaMediaAPI::IPresentLayer* Layer() const { return m_layer.Get(); }
    OrvaMediaAPI::ICanvas* Canvas() const { return m_canvas[0].Get(); }

    // A source of a width x height noise picture (its frame in `frame` when
    // asked); null after a failure, which is printed.
    ComPtr<OrvaPlayer::Host::ImageFrameSource> Source(int width, int height,
                                                      ComPtr<OrvaMediaAPI::IImageFrame>* frame = nullptr);

    struct Timing {
        double seconds = -1.0;  // per paint until the GPU finished; negative after a failed paint
        double cpuSeconds = 0.0;  // per paint in Paint itself
        double textures = 0.0;    // GPU textures made per paint
        double views = 0.0;       // views and buffers made per paint
    };
    // Paints `source` `paints` times after two warm-up paints and prints the
    // CPU time in Paint, the time until the GPU finished and the GPU objects
    // made, per paint, and the ratio to `reference` seconds when that is
    // positive.
    Timing TimePaints(OrvaPlayer::Host::ImageFrameSource* source, int paints, const char* what, double reference);

private:
    BenchHost& m_host;
    ComPtr<OrvaMediaAPI::ICanvasChain> m_chain;
    ComPtr<OrvaMediaAPI::IImageFactory> m_images;
    ComPtr<OrvaMediaAPI::IImagePresenter> m_presenter;
    ComPtr<OrvaMediaAPI::IPresentLayer> m_layer;
    ComPtr<OrvaMediaAPI::ICanvas> m_canvas[2];
    int m_width, m_height;
};

}  // namespace OrvaBench
