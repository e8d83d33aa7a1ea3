/*
 * Drives one Direct3D 11 video processor that converts, deinterlaces or crops textures, using
 * stream 0 alone. Open must succeed first, then CreateProcessor; colour, frame format, auto
 * processing and source rectangle are state kept on the processor and hold for later blits until
 * set again. Views are made against the same enumerator, so they too need CreateProcessor.
 * Failures in creating the processor or a view, or in a blit, go through CheckedCall with the
 * owner's file and function name, and its non-zero result is returned to the owner.
 */
#include "convert/VideoProcessorBlitter.h"

#include <d3d11_1.h>

#include "OrvaCommon.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "device/DX11VideoDevice.h"
#include "frame/LogRecord.h"
#include "frame/PlatformResult.h"
#include "frame/StructuredExceptionGuard.h"

namespace OrvaMediaAPI::Impl {

int32_t VideoProcessorBlitter::Open(DX11VideoDevice* device, const wchar_t* function) {
    if (!device) OrvaPlayer::Common::OnFatalError(m_file, __LINE__, function);
    const int32_t qr = device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                          reinterpret_cast<void**>(m_spDevice.GetAddressOf()));
    if (qr < 0 || !m_spDevice) OrvaPlayer::Common::OnFatalError(m_file, __LINE__, function);
    // The context first: an owner whose video interfaces are missing is still
    // kept and may still copy and draw.
    m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
    if (!m_spContext) OrvaPlayer::Common::OnFatalError(m_file, __LINE__, function);

    if (const int32_t failed = CheckedCall(m_spDevice.As(&m_spD3DVideoDevice), ERR_CREATE_RESOURCE, m_logger, m_file,
                                           __LINE__, function, L"Query ID3D11VideoDevice failed."))
        return failed;
    if (const int32_t failed = CheckedCall(m_spContext.As(&m_spD3DVideoContext), ERR_CREATE_RESOURCE, m_logger, m_file,
                                           __LINE__, function, L"Query ID3D11VideoContext failed."))
        return failed;
    return 0;
}

// Both extents must already be positive: the casts would turn a bottom-up height of -1080 into
// 4294966216. Input and output share one size, so the description itself asks for no scaling.
D3D11_VIDEO_PROCESSOR_CONTENT_DESC VideoProcessorBlitter::Content(SIZE size, DXGI_RATIONAL outputRate) {
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = {};
    content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    content.InputFrameRate = {30, 1};
    content.InputWidth = static_cast<UINT>(size.cx);
    content.InputHeight = static_cast<UINT>(size.cy);
    content.OutputFrameRate = outputRate;
    content.OutputWidth = static_cast<UINT>(size.cx);
    content.OutputHeight = static_cast<UINT>(size.cy);
    content.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
    return content;
}

// Only adds the exception boundary: whatever RunGuarded catches in _CreateProcessor comes back as
// ERR_EXCEPTION.
int32_t VideoProcessorBlitter::CreateProcessor(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content,
                                               const wchar_t* function) {
    return RunGuarded([&] { return _CreateProcessor(content, function); }, ERR_EXCEPTION);
}

int32_t VideoProcessorBlitter::_CreateProcessor(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content,
                                                const wchar_t* function) {
    // An enumerator or processor left from an earlier call is a broken precondition, just like a
    // missing device. Nothing here replaces an existing pair, so a different content description
    // needs a new blitter.
    if (m_spEnumerator || m_spVideoProcessor || !m_spDevice || !m_spD3DVideoDevice)
        OrvaPlayer::Common::OnFatalError(m_file, __LINE__, function);
    HRESULT hr = m_spD3DVideoDevice->CreateVideoProcessorEnumerator(&content, m_spEnumerator.GetAddressOf());
    if (const int32_t qr = CheckedCall(hr, ERR_VP_ENUMERATOR, m_logger, m_file, __LINE__, function,
                                       L"CreateVideoProcessorEnumerator failed: hr = 0x%.8X\r\n")) {
        m_spEnumerator = nullptr;
        return qr;
    }
    hr = m_spD3DVideoDevice->CreateVideoProcessor(m_spEnumerator.Get(), 0, m_spVideoProcessor.GetAddressOf());
    if (const int32_t qr = CheckedCall(hr, ERR_VP_CREATE, m_logger, m_file, __LINE__, function,
                                       L"CreateVideoProcessor failed: hr = 0x%.8X\r\n")) {
        m_spVideoProcessor = nullptr;
        return qr;
    }
    D3D11_VIDEO_PROCESSOR_COLOR_SPACE colorSpace = {};
    colorSpace.Usage = 0;         // playback
    colorSpace.RGB_Range = 0;     // full-range RGB
    colorSpace.YCbCr_Matrix = 0;  // BT.601
    colorSpace.YCbCr_xvYCC = 0;   // conventional YCbCr
    colorSpace.Nominal_Range = D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_16_235;
    // SetStreamColor relies on this starting state: while m_streamColorChanged is false it treats
    // BT.601 studio range as already set. Changing these values means changing its early return as
    // well.
    m_spD3DVideoContext->VideoProcessorSetStreamColorSpace(m_spVideoProcessor.Get(), 0, &colorSpace);
    return 0;
}

// Answers false until a processor exists, so ask only after CreateProcessor. The capabilities
// belong to rate conversion 0, the index the processor was created with.
bool VideoProcessorBlitter::OffersBlendDeinterlacing() const {
    if (!m_spVideoProcessor) return false;
    D3D11_VIDEO_PROCESSOR_RATE_CONVERSION_CAPS caps = {};
    m_spVideoProcessor->GetRateConversionCaps(&caps);
    return (caps.ProcessorCaps & D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND) != 0;
}

// A false result leaves the processor's colour state and m_streamColorChanged as they were,
// because every refusal comes before the first setter call.
bool VideoProcessorBlitter::SetStreamColor(const ColorDescription& color, DXGI_FORMAT input, DXGI_FORMAT output) {
    if (!HasProcessor()) return false;
    const bool full = color.range == YuvRange::Full;
    if (!color.IsPq() && (color.matrix == YuvMatrix::Bt601 || color.matrix == YuvMatrix::Bt709)) {
        // BT.601 studio range is what the processor was created with.
        if (color.matrix == YuvMatrix::Bt601 && !full && !m_streamColorChanged) return true;
        // The flag is never cleared, so returning to the default is written out too. After BT.709,
        // a BT.601 studio stream no longer takes the early return above and sets matrix 0 with
        // range 16-235 explicitly.
        m_streamColorChanged = true;
        D3D11_VIDEO_PROCESSOR_COLOR_SPACE colorSpace = {};
        colorSpace.YCbCr_Matrix = color.matrix == YuvMatrix::Bt709 ? 1 : 0;
        colorSpace.Nominal_Range =
            full ? D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255 : D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_16_235;
        m_spD3DVideoContext->VideoProcessorSetStreamColorSpace(m_spVideoProcessor.Get(), 0, &colorSpace);
        return true;
    }
    // DXGI names BT.2020 YCbCr only: studio range for PQ, either range for SDR.
    if (color.matrix != YuvMatrix::Bt2020 || (color.IsPq() && full)) return false;
    // Starts from SDR studio range with left-sited chroma and replaces it where the colour
    // differs. Each output space keeps the BT.2020 primaries and the transfer curve of its input,
    // so the blit turns YCbCr into RGB without tone mapping: PQ input gives PQ-coded RGB. In full
    // range the chroma position is not consulted, and the left-sited space is used.
    DXGI_COLOR_SPACE_TYPE in = DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P2020;
    DXGI_COLOR_SPACE_TYPE out = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P2020;
    if (color.IsPq()) {
        in = color.chromaTop ? DXGI_COLOR_SPACE_YCBCR_STUDIO_G2084_TOPLEFT_P2020
                             : DXGI_COLOR_SPACE_YCBCR_STUDIO_G2084_LEFT_P2020;
        out = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
    } else if (full) {
        in = DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P2020;
    } else if (color.chromaTop) {
        in = DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_TOPLEFT_P2020;
    }
    // These newer interfaces exist only on runtimes that provide them. Without either one the
    // colour is refused, and the owner can fall back to a program.
    ComPtr<ID3D11VideoContext1> context;
    ComPtr<ID3D11VideoProcessorEnumerator1> enumerator;
    if (FAILED(m_spD3DVideoContext.As(&context)) || FAILED(m_spEnumerator.As(&enumerator))) return false;
    BOOL supported = FALSE;
    const HRESULT hr = enumerator->CheckVideoProcessorFormatConversion(input, in, output, out, &supported);
    // The query can succeed and still answer no, so both the result code and the flag must agree
    // before any state is changed.
    if (FAILED(hr) || !supported) return false;
    m_streamColorChanged = true;
    context->VideoProcessorSetStreamColorSpace1(m_spVideoProcessor.Get(), 0, in);
    context->VideoProcessorSetOutputColorSpace1(m_spVideoProcessor.Get(), out);
    return true;
}

// Overrides, for stream 0, the progressive format given in Content, which is how interlaced input
// gets deinterlaced. This setter and the two below use the context and processor unchecked, so
// HasProcessor() must be true.
void VideoProcessorBlitter::SetFrameFormat(D3D11_VIDEO_FRAME_FORMAT format) {
    m_spD3DVideoContext->VideoProcessorSetStreamFrameFormat(m_spVideoProcessor.Get(), 0, format);
}

// Controls whether the driver may apply its own picture enhancements to stream 0.
void VideoProcessorBlitter::SetAutoProcessing(bool enable) {
    m_spD3DVideoContext->VideoProcessorSetStreamAutoProcessingMode(m_spVideoProcessor.Get(), 0, enable ? TRUE : FALSE);
}

// The rectangle stays in force for later blits, so an owner that cropped one frame must pass null
// or a new rectangle for the next uncropped one.
void VideoProcessorBlitter::SetSourceRect(const RECT* rect) {
    m_spD3DVideoContext->VideoProcessorSetStreamSourceRect(m_spVideoProcessor.Get(), 0, rect ? TRUE : FALSE, rect);
}

// ReleaseAndGetAddressOf drops the view the caller held before, so a holder can be reused without
// leaking. After a failure the holder is null, never the old view.
int32_t VideoProcessorBlitter::OutputView(ID3D11Texture2D* output, ComPtr<ID3D11VideoProcessorOutputView>* view,
                                          const wchar_t* function) {
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC desc = {};
    desc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = 0;
    const HRESULT hr = m_spD3DVideoDevice->CreateVideoProcessorOutputView(output, m_spEnumerator.Get(), &desc,
                                                                          view->ReleaseAndGetAddressOf());
    if (const int32_t qr = CheckedCall(hr, ERR_VP_VIEW, m_logger, m_file, __LINE__, function,
                                       L"CreateVideoProcessorOutputView failed: hr = 0x%.8X\r\n")) {
        *view = nullptr;
        return qr;
    }
    return 0;
}

// FourCC 0 takes the format from the texture itself. The slice is fixed at 0, so a picture in
// another slice of a texture array has to be copied out before it can be shown through this view.
int32_t VideoProcessorBlitter::InputView(ID3D11Texture2D* input, ComPtr<ID3D11VideoProcessorInputView>* view,
                                         const wchar_t* function) {
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC desc = {};
    desc.FourCC = 0;
    desc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = 0;
    desc.Texture2D.ArraySlice = 0;
    const HRESULT hr = m_spD3DVideoDevice->CreateVideoProcessorInputView(input, m_spEnumerator.Get(), &desc,
                                                                         view->ReleaseAndGetAddressOf());
    if (const int32_t qr = CheckedCall(hr, ERR_VP_VIEW, m_logger, m_file, __LINE__, function,
                                       L"CreateVideoProcessorInputView failed: hr = 0x%.8X\r\n")) {
        *view = nullptr;
        return qr;
    }
    return 0;
}

// No past or future frames are supplied, so deinterlacing has only the input surface to work from.
// Both views must come from this blitter's enumerator.
int32_t VideoProcessorBlitter::Blt(ID3D11VideoProcessorOutputView* output, ID3D11VideoProcessorInputView* input,
                                   UINT inputFrameOrField, const wchar_t* function) {
    D3D11_VIDEO_PROCESSOR_STREAM stream = {};
    stream.Enable = TRUE;
    stream.OutputIndex = 0;
    stream.InputFrameOrField = inputFrameOrField;
    stream.PastFrames = 0;
    stream.FutureFrames = 0;
    stream.pInputSurface = input;
    // The stream count of 1 matches the single structure passed.
    const HRESULT hr = m_spD3DVideoContext->VideoProcessorBlt(m_spVideoProcessor.Get(), output, 0, 1, &stream);
    if (const int32_t qr = CheckedCall(hr, ERR_VP_BLT, m_logger, m_file, __LINE__, function,
                                       L"VideoProcessorBlt failed: hr = 0x%.8X\r\n"))
        return qr;
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
