#include "convert/DX11InverseTelecineProcesser.h"

#include <new>

#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "device/DX11VideoDevice.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/StructuredExceptionGuard.h"

ORVA_SOURCE_FILE(L"DX11InverseTelecineProcesser");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11InverseTelecineProcesser::DX11InverseTelecineProcesser";
constexpr const wchar_t* kCreateVideoProcessor = L"OrvaMediaAPI::Impl::DX11InverseTelecineProcesser::CreateVideoProcessor";
constexpr const wchar_t* kProcess = L"OrvaMediaAPI::Impl::DX11InverseTelecineProcesser::Process";
}  // namespace

void DX11InverseTelecineProcesser::Create(std::shared_ptr<DX11InverseTelecineProcesser>* processer,
                                          LoggerHolder&& logger, DX11VideoDevice* device, SIZE size, int32_t* result) {
    *processer = std::make_shared<DX11InverseTelecineProcesser>(std::move(logger), device, size, result);
}

DX11InverseTelecineProcesser::DX11InverseTelecineProcesser(LoggerHolder&& logger, DX11VideoDevice* device, SIZE size,
                                                           int32_t* result)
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

DX11InverseTelecineProcesser::~DX11InverseTelecineProcesser() = default;

int32_t DX11InverseTelecineProcesser::CreateVideoProcessor() {
    ORVA_GUARD(m_spDevice != nullptr && m_spD3DVideoDevice != nullptr, kCreateVideoProcessor);

    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = {};
    content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    content.InputFrameRate = {30, 1};
    content.InputWidth = static_cast<UINT>(m_size.cx);
    content.InputHeight = static_cast<UINT>(m_size.cy);
    content.OutputFrameRate = {60, 30};
    content.OutputWidth = static_cast<UINT>(m_size.cx);
    content.OutputHeight = static_cast<UINT>(m_size.cy);
    content.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
    HRESULT hr = m_spD3DVideoDevice->CreateVideoProcessorEnumerator(&content, m_spEnumerator.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kCreateVideoProcessor)
            << Format(L"CreateVideoProcessorEnumerator failed: hr = 0x%.8X\r\n", static_cast<unsigned int>(hr));
        return ERR_VP_ENUMERATOR;
    }
    hr = m_spD3DVideoDevice->CreateVideoProcessor(m_spEnumerator.Get(), 0, m_spVideoProcessor.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kCreateVideoProcessor)
            << Format(L"CreateVideoProcessor failed: hr = 0x%.8X\r\n", static_cast<unsigned int>(hr));
        return ERR_VP_CREATE;
    }

    D3D11_VIDEO_PROCESSOR_COLOR_SPACE colorSpace = {};
    colorSpace.Usage = 0;          // playback
    colorSpace.RGB_Range = 0;      // full-range RGB
    colorSpace.YCbCr_Matrix = 0;   // BT.601
    colorSpace.YCbCr_xvYCC = 0;    // conventional YCbCr
    colorSpace.Nominal_Range = D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_16_235;
    m_spD3DVideoContext->VideoProcessorSetStreamColorSpace(m_spVideoProcessor.Get(), 0, &colorSpace);
    m_spD3DVideoContext->VideoProcessorSetStreamAutoProcessingMode(m_spVideoProcessor.Get(), 0, FALSE);

    D3D11_VIDEO_PROCESSOR_RATE_CONVERSION_CAPS caps = {};
    m_spVideoProcessor->GetRateConversionCaps(&caps);
    if (caps.ProcessorCaps & D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND) return 0;
    ORVA_LOG(m_logger, LOG_ERROR, kCreateVideoProcessor) << L"VideoProcessor unsupport InverseTelecine\r\n";
    return ERR_VP_CREATE;
}

int32_t DX11InverseTelecineProcesser::InputView(ID3D11Texture2D* input, ComPtr<ID3D11VideoProcessorInputView>* view) {
    if (m_spInputView && m_spViewedInput.Get() == input) {
        *view = m_spInputView;
        return 0;
    }
    m_spInputView = nullptr;
    m_spViewedInput = nullptr;
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC desc = {};
    desc.FourCC = 0;
    desc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    desc.Texture2D.MipSlice = 0;
    desc.Texture2D.ArraySlice = 0;
    const HRESULT hr = m_spD3DVideoDevice->CreateVideoProcessorInputView(input, m_spEnumerator.Get(), &desc,
                                                                         m_spInputView.GetAddressOf());
    if (FAILED(hr)) {
        m_spInputView = nullptr;
        ORVA_LOG(m_logger, LOG_ERROR, kProcess)
            << Format(L"CreateVideoProcessorInputView failed: hr = 0x%.8X\r\n", static_cast<unsigned int>(hr));
        return ERR_VP_VIEW;
    }
    m_spViewedInput = input;
    *view = m_spInputView;
    return 0;
}

int32_t DX11InverseTelecineProcesser::Process(ID3D11Texture2D* input, ID3D11Texture2D* output,
                                              D3D11_VIDEO_FRAME_FORMAT frameFormat) {
    // A processer whose construction failed has nothing to blit with; its
    // owner is told so instead of a crash.
    if (!m_spVideoProcessor || !m_spD3DVideoContext) return ERR_INVALID_STATE;
    ORVA_GUARD(input != nullptr && output != nullptr, kProcess);

    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outputDesc = {};
    outputDesc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    outputDesc.Texture2D.MipSlice = 0;
    ComPtr<ID3D11VideoProcessorOutputView> outputView;
    HRESULT hr = m_spD3DVideoDevice->CreateVideoProcessorOutputView(output, m_spEnumerator.Get(), &outputDesc,
                                                                    outputView.GetAddressOf());
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kProcess)
            << Format(L"CreateVideoProcessorOutputView failed: hr = 0x%.8X\r\n", static_cast<unsigned int>(hr));
        return ERR_VP_VIEW;
    }
    ComPtr<ID3D11VideoProcessorInputView> inputView;
    const int32_t qr = InputView(input, &inputView);
    if (qr < 0) return qr;

    m_spD3DVideoContext->VideoProcessorSetStreamFrameFormat(m_spVideoProcessor.Get(), 0, frameFormat);
    m_spD3DVideoContext->VideoProcessorSetStreamAutoProcessingMode(m_spVideoProcessor.Get(), 0, FALSE);

    D3D11_VIDEO_PROCESSOR_STREAM stream = {};
    stream.Enable = TRUE;
    stream.OutputIndex = 0;
    stream.InputFrameOrField = 1;
    stream.PastFrames = 0;
    stream.FutureFrames = 0;
    stream.pInputSurface = inputView.Get();
    hr = m_spD3DVideoContext->VideoProcessorBlt(m_spVideoProcessor.Get(), outputView.Get(), 0, 1, &stream);
    if (FAILED(hr)) {
        ORVA_LOG(m_logger, LOG_ERROR, kProcess)
            << Format(L"VideoProcessorBlt failed: hr = 0x%.8X\r\n", static_cast<unsigned int>(hr));
        return ERR_VP_BLT;
    }
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
