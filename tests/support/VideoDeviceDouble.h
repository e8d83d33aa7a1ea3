// An ID3D11VideoDevice for Wine, which has none: decoder profiles for the
// capability probe, and processor enumerators, processors and processor views
// whose creation is recorded and can be made to fail. Its VideoContext()
// blits on the CPU. Everything it hands out (itself, the context, enumerators,
// processors, views) counts into `references`, so a test can see that all of
// it was released. Lives on the test's stack and must outlive what it hands
// out; VideoServicesPatch (or the device tests' PlatformDoubles) answers it
// from the real device.
#pragma once

#include <d3d11.h>
#include <d3d11_1.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "tests/support/VideoContextDouble.h"

namespace OrvaTest {

class VideoDeviceDouble final : public ID3D11VideoDevice {
public:
    VideoDeviceDouble();
    ~VideoDeviceDouble();
    VideoDeviceDouble(const VideoDeviceDouble&) = delete;
    VideoDeviceDouble& operator=(const VideoDeviceDouble&) = delete;

    VideoContextDouble& VideoContext() { return m_context; }

    // Decoder profiles.
    std::vector<GUID> profiles;
    int failProfileAt = -1;  // GetVideoDecoderProfile fails from this index on
    int profileCalls = 0;

    // Enumerators: what CreateVideoProcessorEnumerator returns, the feature
    // caps (D3D11_VIDEO_PROCESSOR_CAPS::FeatureCaps) and the ProcessorCaps of
    // rate conversion 0 (bit 0: blend deinterlacing) they report.
    HRESULT enumeratorResult = S_OK;
    UINT featureCaps = 0;
    UINT processorCaps = 0;
    int enumeratorCalls = 0;
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC lastContent = {};
    // ID3D11VideoContext1 and ID3D11VideoProcessorEnumerator1 are answered
    // only when set; every CheckVideoProcessorFormatConversion is recorded
    // and answered with `conversionSupported`.
    struct ConversionCheck {
        DXGI_FORMAT inputFormat;
        DXGI_COLOR_SPACE_TYPE input;
        DXGI_FORMAT outputFormat;
        DXGI_COLOR_SPACE_TYPE output;
    };
    bool offersColorSpace1 = false;
    BOOL conversionSupported = TRUE;
    std::vector<ConversionCheck> conversionChecks;

    // Processors: what CreateVideoProcessor returns; whether it raises an
    // access violation instead; the rate-conversion indexes asked for.
    HRESULT processorResult = S_OK;
    bool processorFaults = false;
    std::vector<UINT> processorIndexes;

    // Views: results of the coming creations, in order (S_OK once empty), and
    // the descriptions of those made.
    std::deque<HRESULT> inputViewResults;
    std::deque<HRESULT> outputViewResults;
    std::vector<D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC> inputViews;
    std::vector<D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC> outputViews;

    // Outstanding references to everything handed out.
    std::atomic<long> references{0};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE CreateVideoDecoder(const D3D11_VIDEO_DECODER_DESC*, const D3D11_VIDEO_DECODER_CONFIG*,
                                                 ID3D11VideoDecoder**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateVideoProcessor(ID3D11VideoProcessorEnumerator* enumerator, UINT index,
                                                   ID3D11VideoProcessor** processor) override;
    HRESULT STDMETHODCALLTYPE CreateAuthenticatedChannel(D3D11_AUTHENTICATED_CHANNEL_TYPE,
                                                         ID3D11AuthenticatedChannel**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCryptoSession(const GUID*, const GUID*, const GUID*,
                                                  ID3D11CryptoSession**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateVideoDecoderOutputView(ID3D11Resource*, const D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC*,
                                                           ID3D11VideoDecoderOutputView**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateVideoProcessorInputView(ID3D11Resource* resource,
                                                            ID3D11VideoProcessorEnumerator* enumerator,
                                                            const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* desc,
                                                            ID3D11VideoProcessorInputView** view) override;
    HRESULT STDMETHODCALLTYPE CreateVideoProcessorOutputView(ID3D11Resource* resource,
                                                             ID3D11VideoProcessorEnumerator* enumerator,
                                                             const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* desc,
                                                             ID3D11VideoProcessorOutputView** view) override;
    HRESULT STDMETHODCALLTYPE CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* desc,
                                                             ID3D11VideoProcessorEnumerator** enumerator) override;
    UINT STDMETHODCALLTYPE GetVideoDecoderProfileCount() override { return static_cast<UINT>(profiles.size()); }
    HRESULT STDMETHODCALLTYPE GetVideoDecoderProfile(UINT index, GUID* profile) override;
    HRESULT STDMETHODCALLTYPE CheckVideoDecoderFormat(const GUID*, DXGI_FORMAT, WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVideoDecoderConfigCount(const D3D11_VIDEO_DECODER_DESC*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVideoDecoderConfig(const D3D11_VIDEO_DECODER_DESC*, UINT,
                                                    D3D11_VIDEO_DECODER_CONFIG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContentProtectionCaps(const GUID*, const GUID*,
                                                       D3D11_VIDEO_CONTENT_PROTECTION_CAPS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckCryptoKeyExchange(const GUID*, const GUID*, UINT, GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }

    // The objects handed out, kept until the double goes (their references
    // still count into `references`).
    class Child;

private:
    // Keeps `made` and hands out its first reference.
    template <class Made, class Interface>
    HRESULT HandOut(std::unique_ptr<Made> made, Interface** out);

    VideoContextDouble m_context;
    std::vector<std::unique_ptr<Child>> m_children;
};

}  // namespace OrvaTest
