#include "convert/DX11VAFrameConverter.h"

#include <algorithm>
#include <cstdint>

#include "IDecodedFrame.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "device/DX11VideoDevice.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/StructuredExceptionGuard.h"

ORVA_SOURCE_FILE(L"DX11VAFrameConverter");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::DX11VAFrameConverter";
constexpr const wchar_t* kCreateVideoProcessor = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::CreateVideoProcessor";
constexpr const wchar_t* kConvert = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::Convert";
constexpr const wchar_t* kConvertWithProcessor = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::ConvertWithProcessor";
constexpr const wchar_t* kConvertWithShader = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::ConvertWithShader";
constexpr const wchar_t* kLoadShader = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::LoadNV12toRGBShader";

unsigned int Hex(int32_t value) { return static_cast<unsigned int>(value); }
}  // namespace

DX11VAFrameConverter::DX11VAFrameConverter(LoggerHolder&& logger, DX11VideoDevice* device, SIZE size, int32_t* result)
    : m_logger(std::move(logger)), m_size(size) {
    ORVA_GUARD(device != nullptr && result != nullptr, kConstructor);
    const int32_t qr = device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                          reinterpret_cast<void**>(m_spDevice.GetAddressOf()));
    ORVA_GUARD(qr >= 0 && m_spDevice != nullptr, kConstructor);

    if (FAILED(m_spDevice.As(&m_spD3DVideoDevice))) {
        ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << L"Query ID3D11VideoDevice failed.";
        *result = ERR_CREATE_RESOURCE;
        return;
    }
    m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
    if (!m_spContext || FAILED(m_spContext.As(&m_spD3DVideoContext))) {
        ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << L"Query ID3D11VideoContext failed.";
        *result = ERR_CREATE_RESOURCE;
        return;
    }
    *result = RunGuarded([this] { return CreateVideoProcessor(); }, ERR_EXCEPTION);
}

DX11VAFrameConverter::~DX11VAFrameConverter() = default;

int32_t DX11VAFrameConverter::CreateVideoProcessor() {
    ORVA_GUARD(!m_spVideoProcessor && !m_spEnumerator, kCreateVideoProcessor);
    ORVA_GUARD(m_spDevice != nullptr && m_spD3DVideoDevice != nullptr, kCreateVideoProcessor);

    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = {};
    content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    content.InputFrameRate = {30, 1};
    content.InputWidth = static_cast<UINT>(m_size.cx);
    content.InputHeight = static_cast<UINT>(m_size.cy);
    content.OutputFrameRate = {30, 1};
    content.OutputWidth = static_cast<UINT>(m_size.cx);
    content.OutputHeight = static_cast<UINT>(m_size.cy);
    content.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
    HRESULT hr = m_spD3DVideoDevice->CreateVideoProcessorEnumerator(&content, m_spEnumerator.GetAddressOf());
    if (FAILED(hr)) {
        m_spEnumerator = nullptr;
        ORVA_LOG(m_logger, LOG_ERROR, kCreateVideoProcessor)
            << Format(L"CreateVideoProcessorEnumerator failed: hr = 0x%.8X\r\n", Hex(hr));
        return ERR_VP_ENUMERATOR;
    }
    hr = m_spD3DVideoDevice->CreateVideoProcessor(m_spEnumerator.Get(), 0, m_spVideoProcessor.GetAddressOf());
    if (FAILED(hr)) {
        m_spVideoProcessor = nullptr;
        ORVA_LOG(m_logger, LOG_ERROR, kCreateVideoProcessor)
            << Format(L"CreateVideoProcessor failed: hr = 0x%.8X\r\n", Hex(hr));
        return ERR_VP_CREATE;
    }

    D3D11_VIDEO_PROCESSOR_COLOR_SPACE colorSpace = {};
    colorSpace.Usage = 0;         // playback
    colorSpace.RGB_Range = 0;     // full-range RGB
    colorSpace.YCbCr_Matrix = 0;  // BT.601
    colorSpace.YCbCr_xvYCC = 0;   // conventional YCbCr
    colorSpace.Nominal_Range = D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_16_235;
    m_spD3DVideoContext->VideoProcessorSetStreamColorSpace(m_spVideoProcessor.Get(), 0, &colorSpace);
    return 0;
}

int32_t DX11VAFrameConverter::Convert(IVideoFrame* frame, IImageFrame* image) {
    ORVA_GUARD(frame != nullptr && image != nullptr, kConvert);
    ComPtr<ID3D11Texture2D> output;
    ORVA_GUARD(image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(output.GetAddressOf())) >= 0 &&
                   output != nullptr,
               kConvert);
    ComPtr<IDecodedFrame> decoded;
    ORVA_GUARD(SUCCEEDED(frame->QueryInterface(IID_IDecodedFrame, reinterpret_cast<void**>(decoded.GetAddressOf()))) &&
                   decoded != nullptr,
               kConvert);

    // The record is read only after the host said it is there.
    AVFrame* record = nullptr;
    const int32_t recordResult = decoded->GetAVFrame(&record);
    if (recordResult < 0 || !record) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"GetAVFrame failed: qr = " << recordResult;
        return recordResult < 0 ? recordResult : ERR_INVALID_ARGUMENT;
    }
    ComPtr<ID3D11Texture2D> decoder(reinterpret_cast<ID3D11Texture2D*>(record->data[0]));
    if (!decoder) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"No decoder texture";
        return ERR_INVALID_ARGUMENT;
    }
    const UINT slice = static_cast<UINT>(reinterpret_cast<uintptr_t>(record->data[1]) & 0xFFFFFFFFu);
    D3D11_TEXTURE2D_DESC decoderDesc = {};
    decoder->GetDesc(&decoderDesc);
    if (slice >= decoderDesc.ArraySize) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvert)
            << L"Texture array slice " << slice << L" outside the decoder's " << decoderDesc.ArraySize;
        return ERR_INVALID_ARGUMENT;
    }
    if (record->width <= 0 || record->height <= 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"Invalid frame size: " << record->width << L"x" << record->height;
        return ERR_INVALID_ARGUMENT;
    }

    int32_t r = PrepareCopyTexture(decoderDesc, SIZE{record->width, record->height});
    if (r < 0) return r;

    // Decoder surfaces are often larger than the picture (aligned to 16 or
    // 128 rows): copy only what fits both, so the copy stays inside the
    // frame-sized copy texture.
    D3D11_BOX box = {};
    box.right = std::min(static_cast<UINT>(record->width), decoderDesc.Width);
    box.bottom = std::min(static_cast<UINT>(record->height), decoderDesc.Height);
    box.back = 1;
    m_spContext->CopySubresourceRegion(m_spCopyTexture.Get(), 0, 0, 0, 0, decoder.Get(),
                                       D3D11CalcSubresource(0, slice, decoderDesc.MipLevels), &box);

    if (m_shaderConversion) {
        r = ConvertWithShader(output.Get());
        if (r < 0) ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"ConvertWithShader failed: qr = " << HresultText(r);
        return r;
    }

    if (m_deinterlace && record->interlaced_frame != 0) {
        if (!OffersBlendDeinterlacing()) {
            // The processor cannot deinterlace: a field-order blit would only
            // redraw the same picture, so the progressive one is the result
            // and the presenter is asked to deinterlace it.
            r = ConvertWithProcessor(output.Get(), D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
            if (r < 0)
                ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"ConvertWithProcessor failed: qr = " << HresultText(r);
            if (OrvaPlayer::Common::IAttributes* attributes = image->GetAttributes())
                attributes->SetBool(ATTR_NEEDS_DEINTERLACE, true);
            return r;
        }
        r = ConvertWithProcessor(output.Get(), record->top_field_first != 0
                                                   ? D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST
                                                   : D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST);
        if (r >= 0) return r;
        if (OrvaPlayer::Common::IAttributes* attributes = image->GetAttributes())
            attributes->SetBool(ATTR_NEEDS_DEINTERLACE, true);
        ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"ConvertWithProcessor failed: qr = " << HresultText(r);
    }

    r = ConvertWithProcessor(output.Get(), D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    if (r < 0) ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"ConvertWithProcessor failed: qr = " << HresultText(r);
    return r;
}

int32_t DX11VAFrameConverter::PrepareCopyTexture(const D3D11_TEXTURE2D_DESC& decoderDesc, SIZE frameSize) {
    // A new format needs a new copy as much as a new size does: the copy
    // between textures of different formats is not defined.
    if (m_spCopyTexture && m_copySize.cx == frameSize.cx && m_copySize.cy == frameSize.cy &&
        m_copyFormat == decoderDesc.Format)
        return 0;
    m_spInputView = nullptr;
    m_spLumaView = nullptr;
    m_spChromaView = nullptr;
    m_spCopyTexture = nullptr;
    m_copySize = frameSize;
    m_copyFormat = decoderDesc.Format;

    CD3D11_TEXTURE2D_DESC desc(decoderDesc.Format, static_cast<UINT>(frameSize.cx), static_cast<UINT>(frameSize.cy), 1, 1,
                               D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    const HRESULT hr = m_spDevice->CreateTexture2D(&desc, nullptr, m_spCopyTexture.GetAddressOf());
    if (FAILED(hr)) {
        m_spCopyTexture = nullptr;
        ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"CreateTexture2D failed: hr = " << HresultText(hr);
        return ERR_CREATE_RESOURCE;
    }
    return 0;
}

bool DX11VAFrameConverter::OffersBlendDeinterlacing() {
    if (!m_spVideoProcessor) return false;
    D3D11_VIDEO_PROCESSOR_RATE_CONVERSION_CAPS caps = {};
    m_spVideoProcessor->GetRateConversionCaps(&caps);
    return (caps.ProcessorCaps & D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND) != 0;
}

int32_t DX11VAFrameConverter::ConvertWithProcessor(ID3D11Texture2D* output, D3D11_VIDEO_FRAME_FORMAT frameFormat) {
    // A converter whose construction failed is kept by its owner; it has no
    // processor to blit with.
    if (!m_spVideoProcessor) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertWithProcessor) << L"No video processor";
        return ERR_INVALID_STATE;
    }
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outputDesc = {};
    outputDesc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    outputDesc.Texture2D.MipSlice = 0;
    ComPtr<ID3D11VideoProcessorOutputView> outputView;
    HRESULT hr = m_spD3DVideoDevice->CreateVideoProcessorOutputView(output, m_spEnumerator.Get(), &outputDesc,
                                                                    outputView.GetAddressOf());
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertWithProcessor)
            << Format(L"CreateVideoProcessorOutputView failed: hr = 0x%.8X\r\n", Hex(hr));
        return ERR_VP_VIEW;
    }
    // The input view lives as long as the copy texture it shows.
    if (!m_spInputView) {
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inputDesc = {};
        inputDesc.FourCC = 0;
        inputDesc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
        inputDesc.Texture2D.MipSlice = 0;
        inputDesc.Texture2D.ArraySlice = 0;
        hr = m_spD3DVideoDevice->CreateVideoProcessorInputView(m_spCopyTexture.Get(), m_spEnumerator.Get(), &inputDesc,
                                                               m_spInputView.GetAddressOf());
        if (FAILED(hr)) {
            m_spInputView = nullptr;
            ORVA_LOG(m_logger, LOG_ERROR, kConvertWithProcessor)
                << Format(L"CreateVideoProcessorInputView failed: hr = 0x%.8X\r\n", Hex(hr));
            return ERR_VP_VIEW;
        }
    }

    D3D11_VIDEO_PROCESSOR_STREAM stream = {};
    stream.Enable = TRUE;
    stream.OutputIndex = 0;
    stream.InputFrameOrField = 0;
    stream.pInputSurface = m_spInputView.Get();
    if (frameFormat != D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE) {
        m_spD3DVideoContext->VideoProcessorSetStreamFrameFormat(m_spVideoProcessor.Get(), 0, frameFormat);
        m_spD3DVideoContext->VideoProcessorSetStreamAutoProcessingMode(m_spVideoProcessor.Get(), 0, FALSE);
        stream.InputFrameOrField = 1;
        m_streamInterlaced = true;
    } else if (m_streamInterlaced) {
        // The stream would keep the last interlaced frame's field order; a
        // progressive frame after it is described as progressive again, with
        // the processor's own automatic processing back on as at the start.
        m_spD3DVideoContext->VideoProcessorSetStreamFrameFormat(m_spVideoProcessor.Get(), 0,
                                                                D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
        m_spD3DVideoContext->VideoProcessorSetStreamAutoProcessingMode(m_spVideoProcessor.Get(), 0, TRUE);
        m_streamInterlaced = false;
    }

    hr = m_spD3DVideoContext->VideoProcessorBlt(m_spVideoProcessor.Get(), outputView.Get(), 0, 1, &stream);
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertWithProcessor)
            << Format(L"VideoProcessorBlt failed: hr = 0x%.8X\r\n", Hex(hr));
        return ERR_VP_BLT;
    }
    return 0;
}

int32_t DX11VAFrameConverter::ConvertWithShader(ID3D11Texture2D* output) {
    if (!m_shader.Loaded()) {
        const int32_t r = LoadNV12toRGBShader();
        if (r < 0) return r;
    }

    D3D11_TEXTURE2D_DESC outputDesc = {};
    output->GetDesc(&outputDesc);
    CD3D11_RENDER_TARGET_VIEW_DESC targetDesc(D3D11_RTV_DIMENSION_TEXTURE2D, outputDesc.Format, 0);
    ComPtr<ID3D11RenderTargetView> target;
    HRESULT hr = m_spDevice->CreateRenderTargetView(output, &targetDesc, target.GetAddressOf());
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertWithShader) << Format(L"CreateRenderTargetView failed: hr = 0x%.8X", Hex(hr));
        return ERR_CREATE_RESOURCE;
    }
    if (!m_shader.HasQuad()) {
        hr = m_shader.CreateQuad(m_spDevice.Get());
        if (FAILED(hr)) {
            ORVA_LOG(m_logger, LOG_ERROR, kConvertWithShader)
                << Format(L"ID3D11Device::CreateBuffer failed: hr = 0x%.8X", Hex(hr));
            return ERR_CREATE_RESOURCE;
        }
    }

    // Plane views of the copy texture, made with it.
    if (!m_spLumaView || !m_spChromaView) {
        D3D11_TEXTURE2D_DESC inputDesc = {};
        m_spCopyTexture->GetDesc(&inputDesc);
        const bool p010 = inputDesc.Format == DXGI_FORMAT_P010;
        CD3D11_SHADER_RESOURCE_VIEW_DESC lumaDesc(D3D11_SRV_DIMENSION_TEXTURE2D,
                                                  p010 ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM, 0, 1);
        CD3D11_SHADER_RESOURCE_VIEW_DESC chromaDesc(D3D11_SRV_DIMENSION_TEXTURE2D,
                                                    p010 ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM, 0,
                                                    inputDesc.MipLevels);
        hr = m_spDevice->CreateShaderResourceView(m_spCopyTexture.Get(), &lumaDesc, m_spLumaView.ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr))
            hr = m_spDevice->CreateShaderResourceView(m_spCopyTexture.Get(), &chromaDesc,
                                                      m_spChromaView.ReleaseAndGetAddressOf());
        if (FAILED(hr)) {
            m_spLumaView = nullptr;
            m_spChromaView = nullptr;
            ORVA_LOG(m_logger, LOG_ERROR, kConvertWithShader)
                << Format(L"CreateShaderResourceView failed: hr = 0x%.8X", Hex(hr));
            return ERR_CREATE_RESOURCE;
        }
    }

    MultithreadLock lock(m_spContext.Get());
    m_shader.Draw(m_spContext.Get(), m_spLumaView.Get(), m_spChromaView.Get(), target.Get(),
                  static_cast<UINT>(m_copySize.cx), static_cast<UINT>(m_copySize.cy));
    return 0;
}

int32_t DX11VAFrameConverter::LoadNV12toRGBShader() {
    const ProgramOutcome outcome = m_shader.Load(m_spDevice.Get());
    switch (outcome.failedStep) {
        case ProgramStep::None: return 0;
        case ProgramStep::Module: ORVA_GUARD(false, kLoadShader); return ERR_CREATE_RESOURCE;
        case ProgramStep::PixelShader:
            ORVA_LOG(m_logger, LOG_ERROR, kLoadShader) << L"CreatePixelShader failed hr =" << static_cast<int32_t>(outcome.hr);
            return ERR_CREATE_RESOURCE;
        default: return ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kLoadShader, outcome);
    }
}

}  // namespace OrvaMediaAPI::Impl
