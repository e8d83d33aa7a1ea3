/*
 * Builds the GPU state the decoder-texture tests run on, makes surfaces with known contents and
 * checks what comes out. The constructor creates the device, takes its D3D11 objects and installs
 * the patch last, so Ready has to hold before the surface, image and read-back helpers are used.
 * DecoderSurface writes codes from PatternLuma and PatternChroma, and PatternError recomputes them
 * through Bt601, so no reference picture is stored. Failure tests run Arrange, then the owner of
 * the processor, then ExpectReported, which share the log in logging and the settings in video.
 */
#include "tests/convert/DXVAFixture.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "device/DX11VideoDevice.h"
#include "image/DX11ImageFactory.h"
#include "tests/support/PlanarSurfaceDouble.h"

namespace OrvaTest {

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

// Ten-bit codes are divided by 4 first, so one set of 8-bit offsets serves both depths: y = 940
// with bits = 10 becomes 235, and yn = 1. The 8-bit red (81, 90, 240) gives yn = 0.297 and vn =
// 0.5, hence r = 0.998, while g and b fall just below 0 and clamp.
Rgba Bt601(double y, double u, double v, int bits) {
    const double scale = bits == 10 ? 4.0 : 1.0;
    const double yn = (y / scale - 16.0) / 219.0;
    const double un = (u / scale - 128.0) / 224.0;
    const double vn = (v / scale - 128.0) / 224.0;
    auto clamp = [](double x) { return static_cast<float>(std::min(1.0, std::max(0.0, x))); };
    return {clamp(yn + 1.402 * vn), clamp(yn - 0.344136 * un - 0.714136 * vn), clamp(yn + 1.772 * un), 1.0f};
}

// The remainder keeps codes within 16 to 235. Slice 1 at (10, 5) gives 16 + 125 = 141. Slices 11
// apart have equal luma, because 11 * 40 is a multiple of 220.
uint16_t PatternLuma(UINT slice, UINT x, UINT y) { return static_cast<uint16_t>(16 + (x * 7 + y * 3 + slice * 40) % 220); }

// Codes stay within 16 to 240. Component 0 varies only along a row and the other only down a
// column, so swapped components or axes change the picture.
uint16_t PatternChroma(UINT slice, UINT cx, UINT cy, int component) {
    return static_cast<uint16_t>(component == 0 ? 16 + (cx * 11 + slice * 30) % 225 : 16 + (cy * 13 + slice * 50) % 225);
}

DXVAFixture::DXVAFixture() {
    RendererModule();
    int32_t result = DX11VideoDevice::CreateInstance(0, logging.Attributes(), LoggerHolder::FromAttributes(logging.Attributes()),
                                                     m_videoDevice.GetAddressOf());
    // The pointers and the patch stay null, which Ready turns into false.
    if (result < 0) return;
    // The results of these calls are not looked at here; Ready judges by the pointers they fill.
    DX11ImageFactory::CreateInstance(Logger(), m_videoDevice.Get(), m_images.GetAddressOf());
    m_videoDevice->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(m_d3d.GetAddressOf()));
    if (m_d3d) m_d3d->GetImmediateContext(m_context.GetAddressOf());
    patch = std::make_unique<VideoServicesPatch>(&video);
    logging.Logger().ClearMessages();
}

// The patch is taken out while the video device still exists. Left to the implicit order, the
// patch would go after the device, since it is declared before the ComPtr members.
DXVAFixture::~DXVAFixture() {
    m_images = nullptr;
    m_context = nullptr;
    m_d3d = nullptr;
    patch.reset();
    m_videoDevice = nullptr;
}

// The context is not tested, as it is requested whenever m_d3d is set.
bool DXVAFixture::Ready() const { return m_videoDevice && m_images && m_d3d && patch && patch->Ready(); }

// The pointer is borrowed: it adds no reference and must not outlive the fixture.
DX11VideoDevice* DXVAFixture::Device() const { return static_cast<DX11VideoDevice*>(m_videoDevice.Get()); }

LoggerHolder DXVAFixture::Logger() const { return LoggerHolder::FromAttributes(logging.Attributes()); }

uint32_t DXVAFixture::LevelOf(const std::wstring& text) const {
    for (const auto& message : logging.Logger().Messages())
        if (message.text.find(text) != std::wstring::npos) return message.level;
    return 0;
}

void DXVAFixture::ExpectLogged(const std::wstring& text, const wchar_t* owner, const wchar_t* operation) const {
    // A null operation repeats the owner, so owner L"Pass" expects OrvaMediaAPI::Impl::Pass::Pass.
    const std::wstring function = std::wstring(L"OrvaMediaAPI::Impl::") + owner + L"::" + (operation ? operation : owner);
    for (const auto& message : logging.Logger().Messages()) {
        if (message.text.find(text) == std::wstring::npos) continue;
        EXPECT_EQ(message.level, 1u) << std::string(text.begin(), text.end());
        EXPECT_EQ(message.file, owner) << std::string(text.begin(), text.end());
        EXPECT_EQ(message.function, function) << std::string(text.begin(), text.end());
        // Only the first match is judged; repeats are a matter for CountOf.
        return;
    }
    ADD_FAILURE() << "not logged: " << std::string(text.begin(), text.end());
}

// Counts messages, not occurrences: a message holding the text twice adds one.
size_t DXVAFixture::CountOf(const std::wstring& text) const {
    size_t count = 0;
    for (const auto& message : logging.Logger().Texts())
        if (message.find(text) != std::wstring::npos) ++count;
    return count;
}

ComPtr<ID3D11Texture2D> DXVAFixture::DecoderSurface(DXGI_FORMAT format, UINT width, UINT height, UINT slices) const {
    CD3D11_TEXTURE2D_DESC desc(format, width, height, slices, 1, D3D11_BIND_DECODER | D3D11_BIND_SHADER_RESOURCE);
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(m_d3d->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()))) return nullptr;
    PlanarSurfaceDouble* surface = PlanarSurfaceDouble::From(texture.Get());
    const bool tenBit = format == DXGI_FORMAT_P010;
    // P010 holds its 10-bit code in the upper bits of 16. Code 235 becomes 940 and is stored as
    // 60160; the pattern's largest code, 240, gives 61440 and still fits.
    auto code = [tenBit](uint16_t value) { return static_cast<uint16_t>(tenBit ? (value * 4) << 6 : value); };
    for (UINT slice = 0; slice < slices; ++slice) {
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) surface->SetLuma(slice, x, y, code(PatternLuma(slice, x, y)));
        for (UINT cy = 0; cy < height / 2; ++cy)
            for (UINT cx = 0; cx < width / 2; ++cx)
                surface->SetChroma(slice, cx, cy, code(PatternChroma(slice, cx, cy, 0)),
                                   code(PatternChroma(slice, cx, cy, 1)));
        surface->Changed(slice);
    }
    return texture;
}

ComPtr<ID3D11Texture2D> DXVAFixture::FieldSurface(UINT width, UINT height) const {
    auto surface = DecoderSurface(DXGI_FORMAT_NV12, width, height, 1);
    PlanarSurfaceDouble* planes = PlanarSurfaceDouble::From(surface.Get());
    // This replaces the whole pattern, so it has to come before the odd rows are written.
    // Averaging the two fields gives Y = 120, which tells a blend from either field alone.
    planes->Fill(0, 60, 128, 128);
    for (UINT y = 1; y < height; y += 2)
        for (UINT x = 0; x < width; ++x) planes->SetLuma(0, x, y, 180);
    planes->Changed(0);
    return surface;
}

// Numerator and denominator are compared separately, so 60/2 does not pass for 30/1.
void DXVAFixture::ExpectContent(UINT width, UINT height, UINT outputNumerator, UINT outputDenominator) const {
    const auto& content = video.lastContent;
    EXPECT_EQ(content.InputFrameFormat, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    EXPECT_EQ(content.InputFrameRate.Numerator, 30u);
    EXPECT_EQ(content.InputFrameRate.Denominator, 1u);
    EXPECT_EQ(content.OutputFrameRate.Numerator, outputNumerator);
    EXPECT_EQ(content.OutputFrameRate.Denominator, outputDenominator);
    EXPECT_EQ(content.InputWidth, width);
    EXPECT_EQ(content.InputHeight, height);
    EXPECT_EQ(content.OutputWidth, width);
    EXPECT_EQ(content.OutputHeight, height);
    EXPECT_EQ(content.Usage, D3D11_VIDEO_USAGE_PLAYBACK_NORMAL);
}

// Each row breaks one step and leaves the others working. The hr digits in the messages are those
// of E_INVALIDARG and E_OUTOFMEMORY, so a changed code needs its text changed too.
std::vector<ProcessorFailure> DXVAFixture::ProcessorFailures() {
    constexpr UINT kBlend = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    return {
        {"no video device", false, true, S_OK, S_OK, false, kBlend, ERR_CREATE_RESOURCE, L"Query ID3D11VideoDevice failed.",
         nullptr},
        {"no video context", true, false, S_OK, S_OK, false, kBlend, ERR_CREATE_RESOURCE,
         L"Query ID3D11VideoContext failed.", nullptr},
        {"enumerator", true, true, E_INVALIDARG, S_OK, false, kBlend, ERR_VP_ENUMERATOR,
         L"CreateVideoProcessorEnumerator failed: hr = 0x80070057\r\n", L"CreateVideoProcessor"},
        {"processor", true, true, S_OK, E_OUTOFMEMORY, false, kBlend, ERR_VP_CREATE,
         L"CreateVideoProcessor failed: hr = 0x8007000E\r\n", L"CreateVideoProcessor"},
        {"fault", true, true, S_OK, S_OK, true, kBlend, ERR_EXCEPTION, nullptr, nullptr},
    };
}

// Every setting a case can alter is written on each call, so nothing carries over when cases run
// in a loop. The doubles keep the last case's settings afterwards.
void DXVAFixture::Arrange(const ProcessorFailure& failure) {
    logging.Logger().ClearMessages();
    patch->AnswerVideoDevice(failure.device);
    patch->AnswerVideoContext(failure.context);
    video.enumeratorResult = failure.enumerator;
    video.processorResult = failure.processor;
    video.processorFaults = failure.faults;
    video.processorCaps = failure.processorCaps;
}

void DXVAFixture::ExpectReported(const ProcessorFailure& failure, int32_t result, const wchar_t* owner) const {
    EXPECT_EQ(result, failure.result);
    if (failure.message) {
        ExpectLogged(failure.message, owner, failure.operation);
    } else {
        // This relies on Arrange having emptied the log before the owner ran.
        EXPECT_EQ(logging.Logger().Messages().size(), 0u);
    }
}

ComPtr<IImageFrame> DXVAFixture::Image(int32_t width, int32_t height, bool tenBit) const {
    ComPtr<IImageFrame> image;
    m_images->CreateImage(width, height, image.GetAddressOf(), tenBit);
    return image;
}

Readback DXVAFixture::Read(IImageFrame* image) const {
    ComPtr<ID3D11Texture2D> texture;
    image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
    return ReadTexture(m_d3d.Get(), m_context.Get(), texture.Get());
}

// A negative result from GetBool counts as false, the same as a stored false.
bool DXVAFixture::NeedsDeinterlace(IImageFrame* image) {
    bool value = false;
    return image->GetAttributes()->GetBool(ATTR_NEEDS_DEINTERLACE, &value) >= 0 && value;
}

double DXVAFixture::PatternError(IImageFrame* image, UINT slice, bool tenBit) const {
    const Readback pixels = Read(image);
    // An empty read-back scores 1.0, the largest possible difference, since the loops would
    // otherwise leave a perfect 0.
    double worst = pixels.Empty() ? 1.0 : 0.0;
    const double scale = tenBit ? 4.0 : 1.0;
    for (UINT y = 0; y < pixels.height; ++y) {
        for (UINT x = 0; x < pixels.width; ++x) {
            // Halving the position picks the nearest chroma sample: columns 2 and 3 both use
            // chroma column 1. The reference is not rounded to output steps, so a correct image
            // can still score slightly above 0.
            const Rgba expected = Bt601(PatternLuma(slice, x, y) * scale, PatternChroma(slice, x / 2, y / 2, 0) * scale,
                                        PatternChroma(slice, x / 2, y / 2, 1) * scale, tenBit ? 10 : 8);
            const uint32_t pixel = pixels.Pixel32(x, y);
            const Rgba got = tenBit ? DecodeR10G10B10A2(pixel) : DecodeB8G8R8A8(pixel);
            worst = std::max({worst, double(std::abs(got.r - expected.r)), double(std::abs(got.g - expected.g)),
                              double(std::abs(got.b - expected.b))});
        }
    }
    return worst;
}

}  // namespace OrvaTest
