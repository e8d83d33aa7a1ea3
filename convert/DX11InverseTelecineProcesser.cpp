/*
 * Deinterlaces NV12 pictures by a single video processor blit each. Construction opens the device,
 * creates the processor and checks that it offers blend deinterlacing; only if all of that
 * succeeds is m_usable set, and without it TakesColor and Process refuse. The owner asks
 * TakesColor for the output format first, then calls Process for each frame. The input view is
 * kept between calls, while the output view is made anew.
 */
#include "convert/DX11InverseTelecineProcesser.h"

#include <new>

#include "OrvaResultCodes.h"
#include "device/DX11VideoDevice.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"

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

// m_processor is built from m_logger, so m_logger has to stay declared before it in the class:
// members are initialised in declaration order.
DX11InverseTelecineProcesser::DX11InverseTelecineProcesser(LoggerHolder&& logger, DX11VideoDevice* device, SIZE size,
                                                           int32_t* result)
    : m_logger(std::move(logger)), m_size(size), m_processor(m_logger, kOrvaSourceFile) {
    ORVA_GUARD(result != nullptr, kConstructor);
    *result = m_processor.Open(device, kConstructor);
    if (*result < 0) return;
    *result = CreateVideoProcessor();
    m_usable = *result >= 0;
}

DX11InverseTelecineProcesser::~DX11InverseTelecineProcesser() = default;

int32_t DX11InverseTelecineProcesser::CreateVideoProcessor() {
    const auto content = VideoProcessorBlitter::Content(m_size, DXGI_RATIONAL{60, 30});
    const int32_t qr = m_processor.CreateProcessor(content, kCreateVideoProcessor);
    if (qr < 0) return qr;
    m_processor.SetAutoProcessing(false);
    // The processor exists by now, so a missing capability is turned into an error code to keep
    // m_usable false.
    if (m_processor.OffersBlendDeinterlacing()) return 0;
    ORVA_LOG(m_logger, LOG_ERROR, kCreateVideoProcessor) << L"VideoProcessor unsupport InverseTelecine\r\n";
    return ERR_VP_CREATE;
}

bool DX11InverseTelecineProcesser::TakesColor(const ColorDescription& color, DXGI_FORMAT output) {
    if (!m_usable) return false;
    // Only the last format's answer is kept: asking for one format, then another, then the first
    // again queries the processor three times.
    if (m_colorOutput != output) {
        m_colorOutput = output;
        m_colorTaken = m_processor.SetStreamColor(color, DXGI_FORMAT_NV12, output);
    }
    return m_colorTaken;
}

int32_t DX11InverseTelecineProcesser::InputView(ID3D11Texture2D* input, ComPtr<ID3D11VideoProcessorInputView>* view) {
    // Comparing addresses is enough because m_spViewedInput holds a reference: the old texture
    // cannot be freed and its address given to a new one while it is remembered.
    if (!m_spInputView || m_spViewedInput.Get() != input) {
        // Forgotten before the new view is requested, so that a failure leaves no texture paired
        // with a view that is not its own, and the next call tries again.
        m_spViewedInput = nullptr;
        const int32_t qr = m_processor.InputView(input, &m_spInputView, kProcess);
        if (qr < 0) return qr;
        m_spViewedInput = input;
    }
    *view = m_spInputView;
    return 0;
}

int32_t DX11InverseTelecineProcesser::Process(ID3D11Texture2D* input, ID3D11Texture2D* output,
                                              D3D11_VIDEO_FRAME_FORMAT frameFormat) {
    // A processer whose construction failed (no processor, or one that
    // cannot deinterlace) does not blit; its owner is told so.
    if (!m_usable) return ERR_INVALID_STATE;
    ORVA_GUARD(input != nullptr && output != nullptr, kProcess);

    ComPtr<ID3D11VideoProcessorOutputView> outputView;
    int32_t qr = m_processor.OutputView(output, &outputView, kProcess);
    if (qr < 0) return qr;
    ComPtr<ID3D11VideoProcessorInputView> inputView;
    qr = InputView(input, &inputView);
    if (qr < 0) return qr;

    // Set before each blit because the field order may change from one frame to the next.
    m_processor.SetFrameFormat(frameFormat);
    m_processor.SetAutoProcessing(false);
    // The 1 goes in as the input frame or field number, the same value DX11VAFrameConverter uses
    // for its interlaced blits; it passes 0 for progressive ones.
    return m_processor.Blt(outputView.Get(), inputView.Get(), 1, kProcess);
}

}  // namespace OrvaMediaAPI::Impl
