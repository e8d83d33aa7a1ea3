// A picture an image frame holds in another form than its RGB texture (the
// planes of a decoded frame), which draws itself through its own program
// into any target. The frame draws it into its texture when something first
// asks for RGB; the presenter may draw it straight into a canvas instead.
#pragma once

#include <d3d11.h>

#include <cstdint>

#include "frame/QuadDrawer.h"

namespace OrvaMediaAPI::Impl {

class PictureSource {
public:
    // One quad (clip-space positions, texture coordinates over the whole
    // picture) into `target`, blended with `blend` when given. Call under the
    // device's multithread lock. 0 or a negative code (the failure logged).
    virtual int32_t Draw(const Quad& quad, ID3D11RenderTargetView* target, const D3D11_VIEWPORT& viewport,
                         ID3D11BlendState* blend) = 0;

protected:
    PictureSource() = default;
    // Owned through std::shared_ptr made for the concrete class.
    ~PictureSource() = default;
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;
};

}  // namespace OrvaMediaAPI::Impl
