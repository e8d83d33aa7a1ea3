// A presenter as a host drives it for the paint benchmarks: canvas chain,
// image factory and presenter made through the exported factory, one
// 1920 x 1080 off-screen canvas, noise pictures to paint, and the timing of
// a run of paints (a new frame each time, as in playback).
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
    explicit PresenterRig(BenchHost& host);

    bool Ready() const { return m_canvas != nullptr; }
    OrvaMediaAPI::IImagePresenter* Presenter() const { return m_presenter.Get(); }
    OrvaMediaAPI::IPresentLayer* Layer() const { return m_layer.Get(); }
    OrvaMediaAPI::ICanvas* Canvas() const { return m_canvas.Get(); }

    // A source of a width x height noise picture (its frame in `frame` when
    // asked); null after a failure, which is printed.
    ComPtr<OrvaPlayer::Host::ImageFrameSource> Source(int width, int height,
                                                      ComPtr<OrvaMediaAPI::IImageFrame>* frame = nullptr);

    // Paints `source` `paints` times after one warm-up paint and prints the
    // CPU time in Paint and the time until the GPU finished, per paint, and
    // the ratio to `reference` seconds when that is positive. Returns the
    // seconds until the GPU finished, negative after a failed paint.
    double TimePaints(OrvaPlayer::Host::ImageFrameSource* source, int paints, const char* what, double reference);

private:
    BenchHost& m_host;
    ComPtr<OrvaMediaAPI::ICanvasChain> m_chain;
    ComPtr<OrvaMediaAPI::IImageFactory> m_images;
    ComPtr<OrvaMediaAPI::IImagePresenter> m_presenter;
    ComPtr<OrvaMediaAPI::IPresentLayer> m_layer;
    ComPtr<OrvaMediaAPI::ICanvas> m_canvas;
};

}  // namespace OrvaBench
