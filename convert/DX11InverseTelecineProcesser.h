// Deinterlaces one interlaced NV12 picture into an RGB texture with the
// Direct3D 11 video processor, telling it which field comes first. Built on
// demand by the YV12 converter for interlaced frames; it falls back to its
// planar painter whenever building or processing fails.
#pragma once

#include <d3d11.h>
#include <windows.h>

#include <cstdint>
#include <memory>

#include "convert/VideoProcessorBlitter.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11VideoDevice;

class DX11InverseTelecineProcesser {
public:
    // The make-shared wrapper: builds the processer in one allocation and
    // hands it out together with the constructor's result. The object exists
    // whatever the result.
    static void Create(std::shared_ptr<DX11InverseTelecineProcesser>* processer, LoggerHolder&& logger,
                       DX11VideoDevice* device, SIZE size, int32_t* result);

    // `size` is the picture the processor is described with (positive
    // width and height). `*result` receives 0 or a negative code.
    DX11InverseTelecineProcesser(LoggerHolder&& logger, DX11VideoDevice* device, SIZE size, int32_t* result);
    DX11InverseTelecineProcesser(const DX11InverseTelecineProcesser&) = delete;
    DX11InverseTelecineProcesser& operator=(const DX11InverseTelecineProcesser&) = delete;
    ~DX11InverseTelecineProcesser();

    // Blits `input` (an NV12 texture of the described size) into `output`
    // (the RGB image texture). `frameFormat` is
    // D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST or
    // D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST.
    int32_t Process(ID3D11Texture2D* input, ID3D11Texture2D* output, D3D11_VIDEO_FRAME_FORMAT frameFormat);
    // Whether the processor converts 8-bit NV12 of `color` into textures of
    // `output` format (asked once per format); the owner paints otherwise.
    bool TakesColor(const ColorDescription& color, DXGI_FORMAT output);

private:
    int32_t CreateVideoProcessor();
    int32_t InputView(ID3D11Texture2D* input, ComPtr<ID3D11VideoProcessorInputView>* view);

    LoggerHolder m_logger;
    SIZE m_size;
    // Device, context, video interfaces, enumerator and processor.
    VideoProcessorBlitter m_processor;
    // The input view of the last input texture; a caller that keeps its NV12
    // texture between frames gets the view made once.
    ComPtr<ID3D11Texture2D> m_spViewedInput;
    ComPtr<ID3D11VideoProcessorInputView> m_spInputView;
    // Set when construction succeeded. A processor without blend
    // deinterlacing is still made (and held) but must not be blitted with.
    bool m_usable = false;
    DXGI_FORMAT m_colorOutput = DXGI_FORMAT_UNKNOWN;  // the format m_colorTaken answers for
    bool m_colorTaken = false;
};

}  // namespace OrvaMediaAPI::Impl
