#include "convert/DX11VAFrameConverter.h"

#include <algorithm>
#include <cstdint>

#include "IDecodedFrame.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "convert/YuvToRgbConstants.h"
#include "device/DX11VideoDevice.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"

ORVA_SOURCE_FILE(L"DX11VAFrameConverter");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::DX11VAFrameConverter";
constexpr const wchar_t* kCreateVideoProcessor = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::CreateVideoProcessor";
constexpr const wchar_t* kConvert = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::Convert";
constexpr const wchar_t* kConvertWithProcessor = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::ConvertWithProcessor";
constexpr const wchar_t* kConvertWithShader = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::ConvertWithShader";
constexpr const wchar_t* kLoadShader = L"OrvaMediaAPI::Impl::DX11VAFrameConverter::LoadNV12toRGBShader";

}  // namespace

DX11VAFrameConverter::DX11VAFrameConverter(LoggerHolder&& logger, DX11VideoDevice* device, SIZE size, int32_t* result)
    : m_logger(std::move(logger)), m_size(size), m_processor(m_logger, kOrvaSourceFile) {
    ORVA_GUARD(result != nullptr, kConstructor);
    *result = m_processor.Open(device, kConstructor);
    // The object stays alive without a processor after this return; ConvertWithProcessor tests for
    // that case before it blits.
    if (*result < 0) return;
    *result = CreateVideoProcessor();
}

DX11VAFrameConverter::~DX11VAFrameConverter() = default;

void DX11VAFrameConverter::SetColor(const ColorDescription& color) {
    m_color = color;
    m_colorChecked = false;
    m_constantsReady = false;
}

ColorDescription DX11VAFrameConverter::CopyColor() const {
    ColorDescription color = m_color;
    color.bits = m_copyFormat == DXGI_FORMAT_P010 ? 10 : 8;
    return color;
}

bool DX11VAFrameConverter::ProcessorTakesColor(DXGI_FORMAT output) {
    if (m_colorChecked && m_colorInput == m_copyFormat && m_colorOutput == output) return m_processorTakesColor;
    m_colorChecked = true;
    m_colorInput = m_copyFormat;
    m_colorOutput = output;
    m_processorTakesColor = m_processor.SetStreamColor(CopyColor(), m_copyFormat, output);
    if (!m_processorTakesColor)
        ORVA_LOG(m_logger, LOG_INFO, kConvert)
            << L"The video processor cannot convert " << m_color.Text() << L": converted by NV12TORGBPS";
    return m_processorTakesColor;
}

int32_t DX11VAFrameConverter::CreateVideoProcessor() {
    // The processor is described with the constructor's size at 30 frames per second. The copy
    // texture follows the size in each frame's record instead.
    const auto content = VideoProcessorBlitter::Content(m_size, DXGI_RATIONAL{30, 1});
    return m_processor.CreateProcessor(content, kCreateVideoProcessor);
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
    // A surface of another device (a decoder still holding the surfaces of
    // the device before a reset) cannot be copied from.
    ComPtr<ID3D11Device> decoderDevice;
    decoder->GetDevice(decoderDevice.GetAddressOf());
    if (decoderDevice.Get() != m_processor.Device()) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"Decoder texture of another device";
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
    m_frameSize = SIZE{record->width, record->height};

    // Decoder surfaces are often larger than the picture (aligned to 16 or
    // 128 rows): copy only what fits both, so the copy stays inside the
    // copy texture. Both have even sizes, as 4:2:0 surfaces must, so an odd
    // frame's last column and row come along with their chroma.
    D3D11_BOX box = {};
    box.right = std::min(static_cast<UINT>(m_copySize.cx), decoderDesc.Width);
    box.bottom = std::min(static_cast<UINT>(m_copySize.cy), decoderDesc.Height);
    box.back = 1;
    // The copy and the processor's blit run on the shared immediate context.
    MultithreadLock lock(m_processor.Context());
    m_processor.Context()->CopySubresourceRegion(m_spCopyTexture.Get(), 0, 0, 0, 0, decoder.Get(),
                                                 D3D11CalcSubresource(0, slice, decoderDesc.MipLevels), &box);

    // A colour the processor cannot convert goes through the program with the
    // same constants as the painters; the presenter deinterlaces it.
    D3D11_TEXTURE2D_DESC outputDesc = {};
    output->GetDesc(&outputDesc);
    const bool colorByProgram =
        !m_shaderConversion && m_processor.HasProcessor() && !ProcessorTakesColor(outputDesc.Format);
    if (colorByProgram && m_deinterlace && record->interlaced_frame != 0) {
        if (OrvaPlayer::Common::IAttributes* attributes = image->GetAttributes())
            attributes->SetBool(ATTR_NEEDS_DEINTERLACE, true);
    }
    if (m_shaderConversion || colorByProgram) {
        r = ConvertWithShader(output.Get());
        ORVA_CHECK(r, r, m_logger, kConvert, L"ConvertWithShader failed: qr = 0x%.8X");
        return r;
    }

    if (m_deinterlace && record->interlaced_frame != 0) {
        if (!m_processor.OffersBlendDeinterlacing()) {
            // The processor cannot deinterlace: a field-order blit would only
            // redraw the same picture, so the progressive one is the result
            // and the presenter is asked to deinterlace it.
            r = ConvertWithProcessor(output.Get(), D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
            ORVA_CHECK(r, r, m_logger, kConvert, L"ConvertWithProcessor failed: qr = 0x%.8X");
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
        ORVA_CHECK(r, r, m_logger, kConvert, L"ConvertWithProcessor failed: qr = 0x%.8X");
    }

    r = ConvertWithProcessor(output.Get(), D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    ORVA_CHECK(r, r, m_logger, kConvert, L"ConvertWithProcessor failed: qr = 0x%.8X");
    return r;
}

int32_t DX11VAFrameConverter::PrepareCopyTexture(const D3D11_TEXTURE2D_DESC& decoderDesc, SIZE frameSize) {
    // NV12 and P010 textures have even sizes: an odd frame gets the next
    // even size and only its own area is converted.
    const SIZE copySize{frameSize.cx + (frameSize.cx & 1), frameSize.cy + (frameSize.cy & 1)};
    // A new format needs a new copy as much as a new size does: the copy
    // between textures of different formats is not defined.
    if (m_spCopyTexture && m_copySize.cx == copySize.cx && m_copySize.cy == copySize.cy &&
        m_copyFormat == decoderDesc.Format)
        return 0;
    m_spInputView = nullptr;
    m_spLumaView = nullptr;
    m_spChromaView = nullptr;
    m_spCopyTexture = nullptr;
    m_constantsReady = false;
    m_copySize = copySize;
    m_copyFormat = decoderDesc.Format;

    CD3D11_TEXTURE2D_DESC desc(decoderDesc.Format, static_cast<UINT>(copySize.cx), static_cast<UINT>(copySize.cy), 1, 1,
                               D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    const HRESULT hr = m_processor.Device()->CreateTexture2D(&desc, nullptr, m_spCopyTexture.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kConvert, L"CreateTexture2D failed: hr = 0x%.8X")) {
        m_spCopyTexture = nullptr;
        return qr;
    }
    return 0;
}

int32_t DX11VAFrameConverter::ConvertWithProcessor(ID3D11Texture2D* output, D3D11_VIDEO_FRAME_FORMAT frameFormat) {
    // A converter whose construction failed is kept by its owner; it has no
    // processor to blit with.
    if (!m_processor.HasProcessor()) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertWithProcessor) << L"No video processor";
        return ERR_INVALID_STATE;
    }
    ComPtr<ID3D11VideoProcessorOutputView> outputView;
    int32_t qr = m_processor.OutputView(output, &outputView, kConvertWithProcessor);
    if (qr < 0) return qr;
    // The input view lives as long as the copy texture it shows.
    if (!m_spInputView) {
        qr = m_processor.InputView(m_spCopyTexture.Get(), &m_spInputView, kConvertWithProcessor);
        if (qr < 0) return qr;
    }

    UINT inputFrameOrField = 0;
    if (frameFormat != D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE) {
        m_processor.SetFrameFormat(frameFormat);
        m_processor.SetAutoProcessing(false);
        inputFrameOrField = 1;
        m_streamInterlaced = true;
    } else if (m_streamInterlaced) {
        // The stream would keep the last interlaced frame's field order; a
        // progressive frame after it is described as progressive again, with
        // the processor's own automatic processing back on as at the start.
        m_processor.SetFrameFormat(D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
        m_processor.SetAutoProcessing(true);
        m_streamInterlaced = false;
    }
    // The processor reads the whole input surface unless told otherwise; an
    // odd frame's padding column or row must not be scaled into the picture.
    const bool padded = m_frameSize.cx < m_copySize.cx || m_frameSize.cy < m_copySize.cy;
    const RECT area{0, 0, std::min(m_frameSize.cx, m_copySize.cx), std::min(m_frameSize.cy, m_copySize.cy)};
    if (padded && (!m_sourceRectSet || !EqualRect(&area, &m_sourceRect))) {
        m_processor.SetSourceRect(&area);
        m_sourceRect = area;
        m_sourceRectSet = true;
    } else if (!padded && m_sourceRectSet) {
        m_processor.SetSourceRect(nullptr);
        m_sourceRectSet = false;
    }
    return m_processor.Blt(outputView.Get(), m_spInputView.Get(), inputFrameOrField, kConvertWithProcessor);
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
    HRESULT hr = m_processor.Device()->CreateRenderTargetView(output, &targetDesc, target.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kConvertWithShader,
                                      L"CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;
    if (!m_shader.HasQuad()) {
        if (const int32_t qr = ORVA_CHECK(m_shader.CreateQuad(m_processor.Device()), ERR_CREATE_RESOURCE, m_logger,
                                          kConvertWithShader, L"ID3D11Device::CreateBuffer failed: hr = 0x%.8X"))
            return qr;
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
        hr = m_processor.Device()->CreateShaderResourceView(m_spCopyTexture.Get(), &lumaDesc, m_spLumaView.ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr))
            hr = m_processor.Device()->CreateShaderResourceView(m_spCopyTexture.Get(), &chromaDesc,
                                                      m_spChromaView.ReleaseAndGetAddressOf());
        if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kConvertWithShader,
                                          L"CreateShaderResourceView failed: hr = 0x%.8X")) {
            m_spLumaView = nullptr;
            m_spChromaView = nullptr;
            return qr;
        }
    }

    // The viewport is the copy texture's size, so each output pixel samples
    // its own texel; the padding of an odd frame falls outside the output.
    MultithreadLock lock(m_processor.Context());
    if (!m_constantsReady) {
        const SIZE chroma = {(m_copySize.cx + 1) / 2, (m_copySize.cy + 1) / 2};
        const bool made = m_shader.HasConstants();
        hr = m_shader.SetConstants(m_processor.Device(), m_processor.Context(),
                                   YuvToRgbConstants::From(CopyColor(), m_copySize, chroma));
        if (const int32_t qr = ORVA_CHECK(hr, made ? MapResult : ResourceCreateResult, m_logger, kConvertWithShader,
                                          made ? L"ID3D11DeviceContext::Map failed: hr = 0x%.8X"
                                               : L"ID3D11Device::CreateBuffer failed: hr = 0x%.8X"))
            return qr;
        m_constantsReady = true;
    }
    m_shader.Draw(m_processor.Context(), m_spLumaView.Get(), m_spChromaView.Get(), target.Get(),
                  static_cast<UINT>(m_copySize.cx), static_cast<UINT>(m_copySize.cy));
    return 0;
}

int32_t DX11VAFrameConverter::LoadNV12toRGBShader() {
    ProgramFailureReport report;
    report.pixelShader = L"CreatePixelShader failed hr =%d";
    return ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kLoadShader, m_shader.Load(m_processor.Device()),
                                report);
}

}  // namespace OrvaMediaAPI::Impl
