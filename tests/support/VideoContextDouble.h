// An ID3D11VideoContext for Wine, which has none: it records the stream
// settings and blits it is given and converts the blit on the CPU (planar
// surface in, RGB texture out), so tests can check both the calls and the
// pixels. It belongs to a VideoDeviceDouble and counts its references there.
#pragma once

#include <d3d11.h>
#include <d3d11_1.h>

#include <deque>
#include <map>
#include <vector>

namespace OrvaTest {

// Forward declarations are enough, as only pointers and references to these types appear here. The
// device double builds a context with itself as owner, so its header needs this one first.
class VideoDeviceDouble;
class PlanarSurfaceDouble;

// The colour space as the bit field a driver sees (0x10: playback, full-range
// RGB, BT.601, conventional YCbCr, nominal range 16-235).
UINT ColorSpaceBits(const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& colorSpace);

// One recorded setter call. The meaning of value depends on the list the entry is in, and the
// processor is held without a reference, so use it for comparison only.
struct StreamSetting {
    ID3D11VideoProcessor* processor;
    UINT stream;
    UINT value;  // colour space bits, frame format or automatic-processing flag
};

// A snapshot taken during the blit: settings changed later do not alter it, and blits that failed
// are recorded too.
struct RecordedBlt {
    ID3D11VideoProcessor* processor = nullptr;
    ID3D11Texture2D* output = nullptr;      // identity only
    PlanarSurfaceDouble* input = nullptr;   // identity only
    // The array slice named by the input view; also 0 when the blit had no input view, so check
    // stream0.pInputSurface before relying on it.
    UINT inputSlice = 0;
    UINT outputFrame = 0;
    UINT streamCount = 0;
    // A shallow copy of the first stream only, all zeros if none was passed. The views it points
    // to are not referenced and may be gone by the time a test looks.
    D3D11_VIDEO_PROCESSOR_STREAM stream0 = {};
    // Stream 0 of the processor at the time of the blit.
    D3D11_VIDEO_FRAME_FORMAT frameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    // Starts as TRUE, as in Direct3D 11, so FALSE here proves that the caller switched automatic
    // processing off.
    BOOL autoProcessing = TRUE;
    // Raised by VideoProcessorSetStreamColorSpace alone; a colour space set through the DXGI
    // variant is found in colorSpaces1 instead.
    bool colorSpaceSet = false;
    // The ColorSpaceBits value. It is 0 both when nothing was set and when an all-zero space was
    // set, so read it together with colorSpaceSet.
    UINT colorSpace = 0;
    // What the caller got back, whether from the argument check, from bltResults or from the
    // conversion.
    HRESULT result = S_OK;
};

// ID3D11VideoContext1 is answered when the owner offers it (offersColorSpace1).
class VideoContextDouble final : public ID3D11VideoContext1 {
public:
    // The owner is kept by reference and asked on each AddRef, Release and QueryInterface, so it
    // must outlive the context.
    explicit VideoContextDouble(VideoDeviceDouble& owner) : m_owner(owner) {}
    // A copy would keep its own records and stream state while sharing the owner's reference
    // count, so calls would be spread over two sets of lists.
    VideoContextDouble(const VideoContextDouble&) = delete;
    VideoContextDouble& operator=(const VideoContextDouble&) = delete;

    // Results of the coming blits, in order; S_OK once the list is empty.
    std::deque<HRESULT> bltResults;

    // The recording lists keep the order of the calls and are not cleared by the class. A test
    // interested in one phase has to clear them or remember their sizes beforehand.
    std::vector<StreamSetting> colorSpaces;
    // VideoProcessorSetStreamColorSpace1 (value: the DXGI colour space) and
    // VideoProcessorSetOutputColorSpace1 calls.
    std::vector<StreamSetting> colorSpaces1;
    // Values only, without the processor; the last entry is what
    // VideoProcessorGetOutputColorSpace1 reports.
    std::vector<DXGI_COLOR_SPACE_TYPE> outputColorSpaces1;
    // The value is the D3D11_VIDEO_FRAME_FORMAT as a number. Anything but progressive makes
    // Convert average pairs of rows.
    std::vector<StreamSetting> frameFormats;
    // The value is the enable flag. It is recorded and reported but has no influence on the
    // converted pixels.
    std::vector<StreamSetting> autoProcessing;
    // One entry for each VideoProcessorBlt call, whatever its result.
    std::vector<RecordedBlt> blts;

    // Besides ID3D11VideoContext1 it answers IUnknown, ID3D11DeviceChild and ID3D11VideoContext;
    // for others it stores null and returns E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Hands out null instead of a device, so code that reaches the device through the context has
    // to get it elsewhere.
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override { *device = nullptr; }
    // Private data is not stored; a caller learns this from E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }

    // What the module uses.
    void STDMETHODCALLTYPE VideoProcessorSetStreamFrameFormat(ID3D11VideoProcessor* processor, UINT stream,
                                                              D3D11_VIDEO_FRAME_FORMAT format) override;
    // Reads through colorSpace at once, so the pointer need not stay valid after the call.
    void STDMETHODCALLTYPE VideoProcessorSetStreamColorSpace(ID3D11VideoProcessor* processor, UINT stream,
                                                             const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* colorSpace) override;
    // For a stream other than 0 the call shows up in autoProcessing, while the state that blits
    // copy stays unchanged.
    void STDMETHODCALLTYPE VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* processor, UINT stream,
                                                                     WINBOOL enable) override;
    // Needs a processor, an output view and at least one stream with a planar input surface,
    // otherwise E_INVALIDARG. Streams after the first are counted in the record but not drawn.
    HRESULT STDMETHODCALLTYPE VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view,
                                                UINT frame, UINT streamCount,
                                                const D3D11_VIDEO_PROCESSOR_STREAM* streams) override;
    // These getters let a caller save and restore settings. They answer for stream 0 whatever
    // index is passed, and with the defaults when nothing was set.
    void STDMETHODCALLTYPE VideoProcessorGetStreamFrameFormat(ID3D11VideoProcessor* processor, UINT stream,
                                                              D3D11_VIDEO_FRAME_FORMAT* format) override;
    void STDMETHODCALLTYPE VideoProcessorGetStreamColorSpace(ID3D11VideoProcessor* processor, UINT stream,
                                                             D3D11_VIDEO_PROCESSOR_COLOR_SPACE* colorSpace) override;
    void STDMETHODCALLTYPE VideoProcessorGetStreamAutoProcessingMode(ID3D11VideoProcessor* processor, UINT stream,
                                                                     WINBOOL* enabled) override;

    // The rest of the interface: not used by the module.
    HRESULT STDMETHODCALLTYPE GetDecoderBuffer(ID3D11VideoDecoder*, D3D11_VIDEO_DECODER_BUFFER_TYPE, UINT*, void**) override { return E_NOTIMPL; }
    // The decoder calls fail with E_NOTIMPL, so code that starts to depend on them notices at
    // once, unlike the void methods below, which cannot report anything.
    HRESULT STDMETHODCALLTYPE ReleaseDecoderBuffer(ID3D11VideoDecoder*, D3D11_VIDEO_DECODER_BUFFER_TYPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DecoderBeginFrame(ID3D11VideoDecoder*, ID3D11VideoDecoderOutputView*, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DecoderEndFrame(ID3D11VideoDecoder*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SubmitDecoderBuffers(ID3D11VideoDecoder*, UINT, const D3D11_VIDEO_DECODER_BUFFER_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DecoderExtension(ID3D11VideoDecoder*, const D3D11_VIDEO_DECODER_EXTENSION*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE VideoProcessorSetOutputTargetRect(ID3D11VideoProcessor*, WINBOOL, const RECT*) override {}
    // Has no effect on the pixels: Convert paints a disabled stream's target black whatever colour
    // is given here.
    void STDMETHODCALLTYPE VideoProcessorSetOutputBackgroundColor(ID3D11VideoProcessor*, WINBOOL, const D3D11_VIDEO_COLOR*) override {}
    // The value is dropped and only the call counted, so a test can assert that outputSettings
    // stayed 0.
    void STDMETHODCALLTYPE VideoProcessorSetOutputColorSpace(ID3D11VideoProcessor*, const D3D11_VIDEO_PROCESSOR_COLOR_SPACE*) override { ++outputSettings; }
    // Has no effect on the pixels either: Pack writes full alpha in each format it knows.
    void STDMETHODCALLTYPE VideoProcessorSetOutputAlphaFillMode(ID3D11VideoProcessor*, D3D11_VIDEO_PROCESSOR_ALPHA_FILL_MODE, UINT) override {}
    void STDMETHODCALLTYPE VideoProcessorSetOutputConstriction(ID3D11VideoProcessor*, WINBOOL, SIZE) override {}
    void STDMETHODCALLTYPE VideoProcessorSetOutputStereoMode(ID3D11VideoProcessor*, WINBOOL) override {}
    HRESULT STDMETHODCALLTYPE VideoProcessorSetOutputExtension(ID3D11VideoProcessor*, const GUID*, UINT, void*) override { return E_NOTIMPL; }
    // Reports the rectangle as disabled and leaves the RECT unwritten, so a caller must look at
    // the flag before the rectangle. The other getters that clear an enabled flag work the same
    // way.
    void STDMETHODCALLTYPE VideoProcessorGetOutputTargetRect(ID3D11VideoProcessor*, WINBOOL* enabled, RECT*) override { *enabled = FALSE; }
    void STDMETHODCALLTYPE VideoProcessorGetOutputBackgroundColor(ID3D11VideoProcessor*, WINBOOL*, D3D11_VIDEO_COLOR*) override {}
    // Reports an all-zero space even after a set call, since VideoProcessorSetOutputColorSpace
    // keeps no value.
    void STDMETHODCALLTYPE VideoProcessorGetOutputColorSpace(ID3D11VideoProcessor*, D3D11_VIDEO_PROCESSOR_COLOR_SPACE* colorSpace) override { *colorSpace = {}; }
    void STDMETHODCALLTYPE VideoProcessorGetOutputAlphaFillMode(ID3D11VideoProcessor*, D3D11_VIDEO_PROCESSOR_ALPHA_FILL_MODE*, UINT*) override {}
    void STDMETHODCALLTYPE VideoProcessorGetOutputConstriction(ID3D11VideoProcessor*, WINBOOL* enabled, SIZE*) override { *enabled = FALSE; }
    void STDMETHODCALLTYPE VideoProcessorGetOutputStereoMode(ID3D11VideoProcessor*, WINBOOL* enabled) override { *enabled = FALSE; }
    HRESULT STDMETHODCALLTYPE VideoProcessorGetOutputExtension(ID3D11VideoProcessor*, const GUID*, UINT, void*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE VideoProcessorSetStreamOutputRate(ID3D11VideoProcessor*, UINT, D3D11_VIDEO_PROCESSOR_OUTPUT_RATE, WINBOOL, const DXGI_RATIONAL*) override { ++outputSettings; }
    // Counted but not applied: Convert reads the whole input surface, so a source rectangle would
    // show in outputSettings and not in the pixels.
    void STDMETHODCALLTYPE VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor*, UINT, WINBOOL, const RECT*) override { ++outputSettings; }
    // Counted but not applied, as the picture is scaled to the whole output.
    void STDMETHODCALLTYPE VideoProcessorSetStreamDestRect(ID3D11VideoProcessor*, UINT, WINBOOL, const RECT*) override { ++outputSettings; }
    // Stream alpha is dropped uncounted; Convert overwrites the target and does not mix with what
    // was there.
    void STDMETHODCALLTYPE VideoProcessorSetStreamAlpha(ID3D11VideoProcessor*, UINT, WINBOOL, float) override {}
    void STDMETHODCALLTYPE VideoProcessorSetStreamPalette(ID3D11VideoProcessor*, UINT, UINT, const UINT*) override {}
    void STDMETHODCALLTYPE VideoProcessorSetStreamPixelAspectRatio(ID3D11VideoProcessor*, UINT, WINBOOL, const DXGI_RATIONAL*, const DXGI_RATIONAL*) override {}
    void STDMETHODCALLTYPE VideoProcessorSetStreamLumaKey(ID3D11VideoProcessor*, UINT, WINBOOL, float, float) override {}
    void STDMETHODCALLTYPE VideoProcessorSetStreamStereoFormat(ID3D11VideoProcessor*, UINT, WINBOOL, D3D11_VIDEO_PROCESSOR_STEREO_FORMAT, WINBOOL, WINBOOL, D3D11_VIDEO_PROCESSOR_STEREO_FLIP_MODE, int) override {}
    // Filter settings are dropped, so the converted colours depend on colour space and frame
    // format alone.
    void STDMETHODCALLTYPE VideoProcessorSetStreamFilter(ID3D11VideoProcessor*, UINT, D3D11_VIDEO_PROCESSOR_FILTER, WINBOOL, int) override {}
    HRESULT STDMETHODCALLTYPE VideoProcessorSetStreamExtension(ID3D11VideoProcessor*, UINT, const GUID*, UINT, void*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamOutputRate(ID3D11VideoProcessor*, UINT, D3D11_VIDEO_PROCESSOR_OUTPUT_RATE*, WINBOOL*, DXGI_RATIONAL*) override {}
    void STDMETHODCALLTYPE VideoProcessorGetStreamSourceRect(ID3D11VideoProcessor*, UINT, WINBOOL* enabled, RECT*) override { *enabled = FALSE; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamDestRect(ID3D11VideoProcessor*, UINT, WINBOOL* enabled, RECT*) override { *enabled = FALSE; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamAlpha(ID3D11VideoProcessor*, UINT, WINBOOL* enabled, float*) override { *enabled = FALSE; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamPalette(ID3D11VideoProcessor*, UINT, UINT, UINT*) override {}
    void STDMETHODCALLTYPE VideoProcessorGetStreamPixelAspectRatio(ID3D11VideoProcessor*, UINT, WINBOOL* enabled, DXGI_RATIONAL*, DXGI_RATIONAL*) override { *enabled = FALSE; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamLumaKey(ID3D11VideoProcessor*, UINT, WINBOOL* enabled, float*, float*) override { *enabled = FALSE; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamStereoFormat(ID3D11VideoProcessor*, UINT, WINBOOL* enabled, D3D11_VIDEO_PROCESSOR_STEREO_FORMAT*, WINBOOL*, WINBOOL*, D3D11_VIDEO_PROCESSOR_STEREO_FLIP_MODE*, int*) override { *enabled = FALSE; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamFilter(ID3D11VideoProcessor*, UINT, D3D11_VIDEO_PROCESSOR_FILTER, WINBOOL* enabled, int*) override { *enabled = FALSE; }
    HRESULT STDMETHODCALLTYPE VideoProcessorGetStreamExtension(ID3D11VideoProcessor*, UINT, const GUID*, UINT, void*) override { return E_NOTIMPL; }
    // Key exchange and the other content-protection calls that return a result fail with
    // E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE NegotiateCryptoSessionKeyExchange(ID3D11CryptoSession*, UINT, void*) override { return E_NOTIMPL; }
    // Copies nothing: the destination texture keeps its content, and the caller gets no sign of
    // it.
    void STDMETHODCALLTYPE EncryptionBlt(ID3D11CryptoSession*, ID3D11Texture2D*, ID3D11Texture2D*, UINT, void*) override {}
    void STDMETHODCALLTYPE DecryptionBlt(ID3D11CryptoSession*, ID3D11Texture2D*, ID3D11Texture2D*, D3D11_ENCRYPTED_BLOCK_INFO*, UINT, const void*, UINT, void*) override {}
    void STDMETHODCALLTYPE StartSessionKeyRefresh(ID3D11CryptoSession*, UINT, void*) override {}
    void STDMETHODCALLTYPE FinishSessionKeyRefresh(ID3D11CryptoSession*) override {}
    HRESULT STDMETHODCALLTYPE GetEncryptionBltKey(ID3D11CryptoSession*, UINT, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NegotiateAuthenticatedChannelKeyExchange(ID3D11AuthenticatedChannel*, UINT, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAuthenticatedChannel(ID3D11AuthenticatedChannel*, UINT, const void*, UINT, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConfigureAuthenticatedChannel(ID3D11AuthenticatedChannel*, UINT, const void*, D3D11_AUTHENTICATED_CONFIGURE_OUTPUT*) override { return E_NOTIMPL; }
    // Counted, but the converted picture is not turned.
    void STDMETHODCALLTYPE VideoProcessorSetStreamRotation(ID3D11VideoProcessor*, UINT, WINBOOL, D3D11_VIDEO_PROCESSOR_ROTATION) override { ++outputSettings; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamRotation(ID3D11VideoProcessor*, UINT, WINBOOL* enabled, D3D11_VIDEO_PROCESSOR_ROTATION*) override { *enabled = FALSE; }

    // ID3D11VideoContext1: the colour spaces are recorded (and the stream's
    // converts the blit); the rest is not used by the module.
    void STDMETHODCALLTYPE VideoProcessorSetStreamColorSpace1(ID3D11VideoProcessor* processor, UINT stream,
                                                              DXGI_COLOR_SPACE_TYPE colorSpace) override;
    // Answers the stored value even if none was set; that is then the RGB default of Stream, which
    // takes no part in the conversion.
    void STDMETHODCALLTYPE VideoProcessorGetStreamColorSpace1(ID3D11VideoProcessor* processor, UINT stream,
                                                              DXGI_COLOR_SPACE_TYPE* colorSpace) override;
    // The processor is ignored, so the calls for all processors end up in one list. The value does
    // not enter the conversion.
    void STDMETHODCALLTYPE VideoProcessorSetOutputColorSpace1(ID3D11VideoProcessor*, DXGI_COLOR_SPACE_TYPE colorSpace) override {
        outputColorSpaces1.push_back(colorSpace);
    }
    // Reports the latest value set for any processor, or full-range RGB with P709 primaries before
    // the first call, so that back() is not used on an empty vector.
    void STDMETHODCALLTYPE VideoProcessorGetOutputColorSpace1(ID3D11VideoProcessor*, DXGI_COLOR_SPACE_TYPE* colorSpace) override {
        *colorSpace = outputColorSpaces1.empty() ? DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 : outputColorSpaces1.back();
    }
    // The decoder and crypto additions of the newer interface fail like their older counterparts,
    // without writing to their output parameters.
    HRESULT STDMETHODCALLTYPE SubmitDecoderBuffers1(ID3D11VideoDecoder*, UINT, const D3D11_VIDEO_DECODER_BUFFER_DESC1*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDataForNewHardwareKey(ID3D11CryptoSession*, UINT, const void*, UINT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckCryptoSessionStatus(ID3D11CryptoSession*, D3D11_CRYPTO_SESSION_STATUS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DecoderEnableDownsampling(ID3D11VideoDecoder*, DXGI_COLOR_SPACE_TYPE, const D3D11_VIDEO_SAMPLE_DESC*, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DecoderUpdateDownsampling(ID3D11VideoDecoder*, const D3D11_VIDEO_SAMPLE_DESC*) override { return E_NOTIMPL; }
    // Counted among the output settings and otherwise without effect, so the getter below keeps
    // answering FALSE.
    void STDMETHODCALLTYPE VideoProcessorSetOutputShaderUsage(ID3D11VideoProcessor*, WINBOOL) override { ++outputSettings; }
    void STDMETHODCALLTYPE VideoProcessorGetOutputShaderUsage(ID3D11VideoProcessor*, WINBOOL* usage) override { *usage = FALSE; }
    // Counted, but the picture is not mirrored.
    void STDMETHODCALLTYPE VideoProcessorSetStreamMirror(ID3D11VideoProcessor*, UINT, WINBOOL, WINBOOL, WINBOOL) override { ++outputSettings; }
    void STDMETHODCALLTYPE VideoProcessorGetStreamMirror(ID3D11VideoProcessor*, UINT, WINBOOL* enabled, WINBOOL*, WINBOOL*) override { *enabled = FALSE; }
    // Writes no hints, so a caller has to check the result before it reads them.
    HRESULT STDMETHODCALLTYPE VideoProcessorGetBehaviorHints(ID3D11VideoProcessor*, UINT, UINT, DXGI_FORMAT, UINT,
                                                             const D3D11_VIDEO_PROCESSOR_STREAM_BEHAVIOR_HINT*, UINT*) override { return E_NOTIMPL; }

    // Calls that would set rectangles, rates, rotation or the output colour
    // space (the module sets none of them).
    int outputSettings = 0;

private:
    // What a blit needs to know about stream 0. The initial values are those a processor has
    // before any setter is called.
    struct Stream {
        D3D11_VIDEO_FRAME_FORMAT frameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
        BOOL autoProcessing = TRUE;
        bool colorSpaceSet = false;
        // All zeros makes ToRgb use BT.601 and studio range.
        D3D11_VIDEO_PROCESSOR_COLOR_SPACE colorSpace = {};
        bool colorSpace1Set = false;  // then colorSpace1 converts the blit
        DXGI_COLOR_SPACE_TYPE colorSpace1 = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    };
    // Creates the entry with defaults on first use, so getters and blits work without any earlier
    // setter. Entries are keyed by address and not removed when a processor is released.
    Stream& StreamOf(ID3D11VideoProcessor* processor) { return m_streams[processor]; }
    // The blit on the CPU: the input slice converted as the stream's colour
    // space says, scaled (nearest sample) to the whole output; black when
    // stream 0 is not enabled.
    HRESULT Convert(const RecordedBlt& blt, const Stream& stream);

    // Supplies the reference count and the offersColorSpace1 switch; not owned.
    VideoDeviceDouble& m_owner;
    // Stream 0 of each processor (the module uses no other stream).
    std::map<ID3D11VideoProcessor*, Stream> m_streams;
};

}  // namespace OrvaTest
