// Turns a decoded frame in system memory into the RGB picture of an image
// frame: BGRA frames are copied through a staging texture, planar YUV frames
// (4:2:0, 4:2:2, 4:4:4, 10-bit 4:2:0) are drawn by a planar painter, and
// interlaced 4:2:0 frames go through the video processor's inverse telecine
// first when deinterlacing is on (the painter is the fallback).
#pragma once

#include <d3d11.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DecoderFrameRecord.h"
#include "convert/FrameConverter.h"
#include "convert/YUVtoRGB.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11ImageFrame;
class DX11InverseTelecineProcesser;
class DX11VideoDevice;

class YV12FrameConverter final : public FrameConverter {
public:
    // Made with std::make_shared. `size` is the source width and positive
    // height; output images must have exactly that size. `*result` is 0.
    YV12FrameConverter(LoggerHolder&& logger, DX11VideoDevice* device, SIZE size, int32_t* result);
    YV12FrameConverter(const YV12FrameConverter&) = delete;
    YV12FrameConverter& operator=(const YV12FrameConverter&) = delete;
    ~YV12FrameConverter();

    int32_t Convert(IVideoFrame* frame, IImageFrame* image) override;
    void SetDeinterlace(bool enable) override { m_deinterlace = enable; }
    void SetShaderConversion(bool) override {}
    void SetColor(const ColorDescription& color) override;
    // Progressive (or not deinterlaced) planar frames stay planes until
    // something asks their image for RGB.
    bool KeepsPlanes(const AVFrame& record) const override;

private:
    // The frame's decoded record; a frame without picture data is refused.
    int32_t ReadRecord(IVideoFrame* frame, AVFrame** record) const;
    int32_t CopyBgra(const AVFrame& record, ID3D11Texture2D* output);
    int32_t DrawPlanar(const AVFrame& record, ID3D11Texture2D* output);
    // Makes a painter for `format` unless the one held was built for it and
    // has its resources. False for a format no painter handles.
    bool PreparePainter(int32_t format);
    // A new painter for `format` (null for a format no painter handles);
    // `*result` is its AllocResource's.
    std::shared_ptr<YUVtoRGB> MakePainter(int32_t format, int32_t* result) const;
    // Uploads the planes into painter of the pool no image holds any more
    // (a new one when all are held) and gives it to `image`.
    int32_t KeepPlanes(const AVFrame& record, DX11ImageFrame* image);
    std::shared_ptr<YUVtoRGB> FreePlanes(int32_t format);
    // The stream's colour as frames of `format` carry it: FFmpeg's YUVJ
    // formats are full range whatever the media type says.
    ColorDescription ColorOf(int32_t format) const;
    int32_t YV12toNV12andInverseTelecine(const AVFrame& record, ID3D11Texture2D* output);
    int32_t PrepareNV12Textures(ID3D11Texture2D* output);

    SIZE m_size;
    LoggerHolder m_logger;
    ComPtr<ID3D11Device> m_spDevice;
    ComPtr<ID3D11DeviceContext> m_spContext;
    ComPtr<ID3D11Texture2D> m_spStagingTexture;
    bool m_stagingTenBit = false;  // m_spStagingTexture is R10G10B10A2
    std::shared_ptr<YUVtoRGB> m_spPainter;
    int32_t m_painterFormat = -1;  // the frame format m_spPainter was built for
    // Planes kept by images: one painter per image still holding its
    // planes, reused once the image has let them go. All of m_planesFormat;
    // each with the colour of the generation it was last given.
    struct KeptPlanes {
        std::shared_ptr<YUVtoRGB> painter;
        uint32_t colorGeneration = 0;
    };
    std::vector<KeptPlanes> m_planes;
    int32_t m_planesFormat = -1;
    uint32_t m_colorGeneration = 0;
    ColorDescription m_color;
    ComPtr<DX11VideoDevice> m_spVideoDevice;
    std::shared_ptr<DX11InverseTelecineProcesser> m_spInverseTelecine;
    bool m_inverseTelecineFailed = false;
    // The NV12 repack of interlaced frames, kept while the size stays.
    ComPtr<ID3D11Texture2D> m_spNV12Staging;
    ComPtr<ID3D11Texture2D> m_spNV12Texture;
    bool m_deinterlace = true;
};

}  // namespace OrvaMediaAPI::Impl
