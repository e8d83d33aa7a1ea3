// The Direct3D 11 video processor the way the decoder-texture converter and
// the inverse telecine processer use it: the video interfaces of the
// module's device, one enumerator and processor for a content description
// with stream 0 in BT.601 studio range (or the stream's own colour, when
// told), processor views and one-stream blits. Failures are logged under
// the owner's source file and operation; the owner keeps its own flow and
// results.
#pragma once

#include <d3d11.h>

#include <cstdint>

#include "convert/ColorDescription.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11VideoDevice;

class VideoProcessorBlitter {
public:
    // `logger` is the owner's and must outlive the blitter; `file` names the
    // owner's source in every message.
    VideoProcessorBlitter(const LoggerHolder& logger, const wchar_t* file) : m_logger(logger), m_file(file) {}
    VideoProcessorBlitter(const VideoProcessorBlitter&) = delete;
    VideoProcessorBlitter& operator=(const VideoProcessorBlitter&) = delete;

    // The Direct3D device and immediate context of `device` (a broken
    // precondition of `function` without them), then the video device and
    // video context: 0, or ERR_CREATE_RESOURCE with "Query ID3D11VideoDevice
    // failed." / "Query ID3D11VideoContext failed.".
    int32_t Open(DX11VideoDevice* device, const wchar_t* function);
    // Progressive input of `size` at 30/1 to output of the same size at
    // `outputRate`, for normal playback.
    static D3D11_VIDEO_PROCESSOR_CONTENT_DESC Content(SIZE size, DXGI_RATIONAL outputRate);
    // Enumerator and processor (rate conversion 0) for `content`, then the
    // input colour space of stream 0; an exception raised inside is
    // ERR_EXCEPTION. 0, ERR_VP_ENUMERATOR or ERR_VP_CREATE.
    int32_t CreateProcessor(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content, const wchar_t* function);

    bool HasProcessor() const { return m_spVideoProcessor && m_spD3DVideoContext; }
    // Bit 0 (blend) of the processor's rate-conversion ProcessorCaps.
    bool OffersBlendDeinterlacing() const;
    // Describes stream 0 as `color` for blits from `input` into `output`
    // textures: BT.601 and BT.709 through the stream colour space, BT.2020
    // and ST 2084 through ID3D11VideoContext1 when the processor offers the
    // conversion. False when it cannot convert that colour (SMPTE 240M, or
    // no such conversion): the owner converts in a program instead.
    bool SetStreamColor(const ColorDescription& color, DXGI_FORMAT input, DXGI_FORMAT output);
    void SetFrameFormat(D3D11_VIDEO_FRAME_FORMAT format);
    void SetAutoProcessing(bool enable);
    // The part of the input stream 0 shows; null: the whole input.
    void SetSourceRect(const RECT* rect);

    // 0 or ERR_VP_VIEW, with the view's message.
    int32_t OutputView(ID3D11Texture2D* output, ComPtr<ID3D11VideoProcessorOutputView>* view, const wchar_t* function);
    int32_t InputView(ID3D11Texture2D* input, ComPtr<ID3D11VideoProcessorInputView>* view, const wchar_t* function);
    // Stream 0 alone, enabled, into output frame 0. 0 or ERR_VP_BLT.
    int32_t Blt(ID3D11VideoProcessorOutputView* output, ID3D11VideoProcessorInputView* input, UINT inputFrameOrField,
                const wchar_t* function);

    ID3D11Device* Device() const { return m_spDevice.Get(); }
    ID3D11DeviceContext* Context() const { return m_spContext.Get(); }

private:
    int32_t _CreateProcessor(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content, const wchar_t* function);

    const LoggerHolder& m_logger;
    const wchar_t* m_file;
    ComPtr<ID3D11Device> m_spDevice;
    ComPtr<ID3D11DeviceContext> m_spContext;
    ComPtr<ID3D11VideoDevice> m_spD3DVideoDevice;
    ComPtr<ID3D11VideoContext> m_spD3DVideoContext;
    ComPtr<ID3D11VideoProcessorEnumerator> m_spEnumerator;
    ComPtr<ID3D11VideoProcessor> m_spVideoProcessor;
    // Stream 0 was given another colour than BT.601 studio range.
    bool m_streamColorChanged = false;
};

}  // namespace OrvaMediaAPI::Impl
