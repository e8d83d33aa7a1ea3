// What the decoder-texture tests share: the module's video device on the real
// GPU with the video doubles in place (installed after the device's own
// capability probe, so the records start empty), an image factory for the
// outputs, decoder surfaces filled with a known pattern, and the BT.601
// studio-range reference the conversions are compared with.
#pragma once

#include <d3d11.h>

#include <memory>
#include <string>
#include <vector>

#include "IImageFactory.h"
#include "IVideoDevice.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VideoDeviceDouble.h"
#include "tests/support/VideoServicesPatch.h"

namespace OrvaMediaAPI::Impl {
class DX11VideoDevice;
}

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

// RGB of a BT.601 studio-range sample (8-bit codes, or 10-bit with bits = 10).
Rgba Bt601(double y, double u, double v, int bits = 8);

// The pattern of decoder surfaces: codes of slice `slice` at luma (x, y) and
// chroma (cx, cy), in 8 bits (times 4 for 10-bit surfaces).
uint16_t PatternLuma(UINT slice, UINT x, UINT y);
uint16_t PatternChroma(UINT slice, UINT cx, UINT cy, int component);

// One way building a video processor fails, with what its owner reports.
struct ProcessorFailure {
    const char* name;
    bool device, context;  // whether the video interfaces are answered
    HRESULT enumerator, processor;
    bool faults;  // CreateVideoProcessor raises an access violation
    UINT processorCaps;
    int32_t result;
    const wchar_t* message;    // level 1; null: nothing is logged
    const wchar_t* operation;  // the owner's operation that logs it; null: its constructor
};

class DXVAFixture {
public:
    DXVAFixture();
    DXVAFixture(const DXVAFixture&) = delete;
    DXVAFixture& operator=(const DXVAFixture&) = delete;
    ~DXVAFixture();

    bool Ready() const;
    OrvaMediaAPI::Impl::DX11VideoDevice* Device() const;
    ID3D11Device* D3D() const { return m_d3d.Get(); }
    ID3D11DeviceContext* Context() const { return m_context.Get(); }
    OrvaMediaAPI::Impl::LoggerHolder Logger() const;
    // Level of the first message containing `text` (0: none).
    uint32_t LevelOf(const std::wstring& text) const;
    // The first message containing `text` is an error logged under the source
    // file `owner` by OrvaMediaAPI::Impl::`owner`::`operation` (the
    // constructor when `operation` is null).
    void ExpectLogged(const std::wstring& text, const wchar_t* owner, const wchar_t* operation) const;
    size_t CountOf(const std::wstring& text) const;

    // A decoder texture array of NV12 or P010 surfaces, every slice filled
    // with the pattern, bound for decoding and sampling as decoders make them.
    ComPtr<ID3D11Texture2D> DecoderSurface(DXGI_FORMAT format, UINT width, UINT height, UINT slices) const;
    // One NV12 surface of two fields: even rows Y = 60, odd rows Y = 180,
    // grey chroma.
    ComPtr<ID3D11Texture2D> FieldSurface(UINT width, UINT height) const;
    ComPtr<OrvaMediaAPI::IImageFrame> Image(int32_t width, int32_t height, bool tenBit = false) const;
    Readback Read(OrvaMediaAPI::IImageFrame* image) const;
    // Whether the image carries ATTR_NEEDS_DEINTERLACE = true.
    static bool NeedsDeinterlace(OrvaMediaAPI::IImageFrame* image);
    // Largest channel difference between the image and the reference of
    // `slice` of the pattern (nearest chroma sample), over the image.
    double PatternError(OrvaMediaAPI::IImageFrame* image, UINT slice, bool tenBit) const;

    // The processor was described as progressive 30/1 input of width x
    // height to output of the same size at the given rate, normal playback.
    void ExpectContent(UINT width, UINT height, UINT outputNumerator, UINT outputDenominator) const;

    // The failures every owner of a video processor reports alike.
    static std::vector<ProcessorFailure> ProcessorFailures();
    // Clears the log and sets the doubles up for `failure`.
    void Arrange(const ProcessorFailure& failure);
    // The owner's result and its one message.
    void ExpectReported(const ProcessorFailure& failure, int32_t result, const wchar_t* owner) const;

    HostLogging logging;
    VideoDeviceDouble video;
    std::unique_ptr<VideoServicesPatch> patch;

private:
    ComPtr<OrvaMediaAPI::IVideoDevice> m_videoDevice;
    ComPtr<OrvaMediaAPI::IImageFactory> m_images;
    ComPtr<ID3D11Device> m_d3d;
    ComPtr<ID3D11DeviceContext> m_context;
};

}  // namespace OrvaTest
