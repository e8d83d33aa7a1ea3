// What the video frame processer drives: one converter per kind of frame
// (decoder textures, system-memory planes). Converters are plain classes
// owned through std::make_shared, so they are destroyed as their concrete
// type; the interface deliberately has no virtual destructor.
#pragma once

#include <cstdint>

#include "DecoderFrameRecord.h"
#include "IImageFrame.h"
#include "IVideoFrame.h"
#include "convert/ColorDescription.h"

namespace OrvaMediaAPI::Impl {

class FrameConverter {
public:
    // Fills `image` with the RGB picture of `frame`. 0 or a negative code.
    virtual int32_t Convert(IVideoFrame* frame, IImageFrame* image) = 0;
    // Whether interlaced frames are deinterlaced.
    virtual void SetDeinterlace(bool enable) = 0;
    // Whether decoder textures go through the NV12 pixel program instead of
    // the video processor (only the DXVA converter acts on it).
    virtual void SetShaderConversion(bool enable) = 0;
    // The stream's colour, from its media type; it holds for every frame
    // until the next call.
    virtual void SetColor(const ColorDescription& color) = 0;
    // Whether `record` is kept as planes: its image is then best made with
    // DX11ImageFrame::CreateDeferred, and Convert hands it the planes.
    virtual bool KeepsPlanes(const AVFrame& /*record*/) const { return false; }

protected:
    FrameConverter() = default;
    ~FrameConverter() = default;
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;
};

}  // namespace OrvaMediaAPI::Impl
