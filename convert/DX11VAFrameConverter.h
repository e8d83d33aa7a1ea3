// Turns a hardware-decoded frame (one slice of the decoder's NV12 or P010
// texture array) into the RGB picture of an image frame: the slice is copied
// into a texture of the converter's own, then converted by the Direct3D 11
// video processor (which can deinterlace) or by the NV12TORGBPS program.
#pragma once

#include <d3d11.h>
#include <windows.h>

#include <cstdint>

#include "convert/FrameConverter.h"
#include "convert/NV12ToRGBPass.h"
#include "convert/VideoProcessorBlitter.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11VideoDevice;

class DX11VAFrameConverter final : public FrameConverter {
public:
    // Made with std::make_shared. `size` is the source width and positive
    // height the video processor is described with; `*result` receives 0 or
    // a negative code (the converter exists either way).
    DX11VAFrameConverter(LoggerHolder&& logger, DX11VideoDevice* device, SIZE size, int32_t* result);
    DX11VAFrameConverter(const DX11VAFrameConverter&) = delete;
    DX11VAFrameConverter& operator=(const DX11VAFrameConverter&) = delete;
    ~DX11VAFrameConverter();

    int32_t Convert(IVideoFrame* frame, IImageFrame* image) override;
    void SetDeinterlace(bool enable) override { m_deinterlace = enable; }
    void SetShaderConversion(bool enable) override { m_shaderConversion = enable; }
    void SetColor(const ColorDescription& color) override;

private:
    int32_t CreateVideoProcessor();
    int32_t PrepareCopyTexture(const D3D11_TEXTURE2D_DESC& decoderDesc, SIZE frameSize);
    int32_t ConvertWithProcessor(ID3D11Texture2D* output, D3D11_VIDEO_FRAME_FORMAT frameFormat);
    int32_t ConvertWithShader(ID3D11Texture2D* output);
    int32_t LoadNV12toRGBShader();
    // Whether the processor converts the stream's colour from the copy
    // texture into `output`'s format; asked once per pair of formats.
    bool ProcessorTakesColor(DXGI_FORMAT output);
    ColorDescription CopyColor() const;

    LoggerHolder m_logger;
    SIZE m_size;
    // Device, context, video interfaces, enumerator and processor.
    VideoProcessorBlitter m_processor;
    ComPtr<ID3D11Texture2D> m_spCopyTexture;
    // Views of the copy texture, made with it: the processor's input and the
    // two planes the program samples.
    ComPtr<ID3D11VideoProcessorInputView> m_spInputView;
    ComPtr<ID3D11ShaderResourceView> m_spLumaView;
    ComPtr<ID3D11ShaderResourceView> m_spChromaView;
    NV12ToRGBPass m_shader;
    SIZE m_copySize = {0, 0};
    DXGI_FORMAT m_copyFormat = DXGI_FORMAT_UNKNOWN;
    bool m_deinterlace = true;
    bool m_shaderConversion = false;
    // Stream 0 still carries the field order and the automatic-processing
    // setting of an interlaced blit.
    bool m_streamInterlaced = false;
    ColorDescription m_color;
    // The processor's answer for m_colorInput -> m_colorOutput.
    bool m_colorChecked = false;
    bool m_processorTakesColor = true;
    DXGI_FORMAT m_colorInput = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT m_colorOutput = DXGI_FORMAT_UNKNOWN;
    // The program's constants match m_color and the copy texture.
    bool m_constantsReady = false;
};

}  // namespace OrvaMediaAPI::Impl
