/*
 * Records what a caller sets on a video processor and carries out its blits in software. The
 * stream setters append to public lists and, for stream 0, also update the per-processor state
 * behind StreamOf. VideoProcessorBlt copies that state into a RecordedBlt, settles a result and,
 * on success, hands over to Convert, which samples the planar input, turns it into RGB with ToRgb,
 * packs it with Pack and uploads it to the output texture. A setting therefore affects only the
 * blits that come after it.
 */
#include "tests/support/VideoContextDouble.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/ComPtr.h"
#include "tests/support/PlanarSurfaceDouble.h"
#include "tests/support/VideoDeviceDouble.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

// Copies the raw bits instead of naming fields, so two colour spaces give the same number only if
// every bit agrees, reserved ones included.
UINT ColorSpaceBits(const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& colorSpace) {
    UINT bits = 0;
    static_assert(sizeof(colorSpace) == sizeof(bits), "the colour space is one 32-bit field");
    std::memcpy(&bits, &colorSpace, sizeof(bits));
    return bits;
}

// Every accepted interface lies on the one inheritance chain of ID3D11VideoContext1, so a single
// pointer serves them all. The owner's flag is read on each query, so switching it affects later
// queries only.
HRESULT VideoContextDouble::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ID3D11DeviceChild)) ||
        IsEqualIID(iid, __uuidof(ID3D11VideoContext)) ||
        (m_owner.offersColorSpace1 && IsEqualIID(iid, __uuidof(ID3D11VideoContext1)))) {
        AddRef();
        *object = static_cast<ID3D11VideoContext1*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The context has no count of its own: references to it are references to the owner, and the
// returned numbers are the owner's.
ULONG VideoContextDouble::AddRef() { return m_owner.AddRef(); }
ULONG VideoContextDouble::Release() { return m_owner.Release(); }

void VideoContextDouble::VideoProcessorSetStreamFrameFormat(ID3D11VideoProcessor* processor, UINT stream,
                                                            D3D11_VIDEO_FRAME_FORMAT format) {
    // Calls for any stream are recorded, but only stream 0 has state that a blit uses.
    frameFormats.push_back({processor, stream, static_cast<UINT>(format)});
    if (stream == 0) StreamOf(processor).frameFormat = format;
}

void VideoContextDouble::VideoProcessorSetStreamColorSpace(ID3D11VideoProcessor* processor, UINT stream,
                                                           const D3D11_VIDEO_PROCESSOR_COLOR_SPACE* colorSpace) {
    // The pointer is read without a check, so it must not be null.
    colorSpaces.push_back({processor, stream, ColorSpaceBits(*colorSpace)});
    if (stream != 0) return;
    StreamOf(processor).colorSpace = *colorSpace;
    // An unset colour space and one set to all zeros convert alike; this flag is what lets a test
    // tell them apart.
    StreamOf(processor).colorSpaceSet = true;
}

void VideoContextDouble::VideoProcessorSetStreamColorSpace1(ID3D11VideoProcessor* processor, UINT stream,
                                                            DXGI_COLOR_SPACE_TYPE colorSpace) {
    colorSpaces1.push_back({processor, stream, static_cast<UINT>(colorSpace)});
    if (stream != 0) return;
    StreamOf(processor).colorSpace1 = colorSpace;
    // From here on Convert uses colorSpace1 for this processor. Nothing resets the flag, so a
    // later VideoProcessorSetStreamColorSpace is recorded but does not change the pixels.
    StreamOf(processor).colorSpace1Set = true;
}

// The stream index is ignored and stream 0 answered. A processor not seen before gets the defaults
// of Stream.
void VideoContextDouble::VideoProcessorGetStreamColorSpace1(ID3D11VideoProcessor* processor, UINT,
                                                            DXGI_COLOR_SPACE_TYPE* colorSpace) {
    *colorSpace = StreamOf(processor).colorSpace1;
}

void VideoContextDouble::VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* processor, UINT stream,
                                                                   WINBOOL enable) {
    autoProcessing.push_back({processor, stream, static_cast<UINT>(enable)});
    if (stream == 0) StreamOf(processor).autoProcessing = enable;
}

void VideoContextDouble::VideoProcessorGetStreamFrameFormat(ID3D11VideoProcessor* processor, UINT,
                                                            D3D11_VIDEO_FRAME_FORMAT* format) {
    *format = StreamOf(processor).frameFormat;
}

void VideoContextDouble::VideoProcessorGetStreamColorSpace(ID3D11VideoProcessor* processor, UINT,
                                                           D3D11_VIDEO_PROCESSOR_COLOR_SPACE* colorSpace) {
    *colorSpace = StreamOf(processor).colorSpace;
}

void VideoContextDouble::VideoProcessorGetStreamAutoProcessingMode(ID3D11VideoProcessor* processor, UINT,
                                                                   WINBOOL* enabled) {
    *enabled = StreamOf(processor).autoProcessing;
}

// Collects everything about the call first and judges it afterwards, so that refused and failed
// blits appear in blts with as much detail as could be gathered.
HRESULT VideoContextDouble::VideoProcessorBlt(ID3D11VideoProcessor* processor, ID3D11VideoProcessorOutputView* view,
                                              UINT frame, UINT streamCount, const D3D11_VIDEO_PROCESSOR_STREAM* streams) {
    RecordedBlt blt;
    blt.processor = processor;
    blt.outputFrame = frame;
    blt.streamCount = streamCount;
    if (streams && streamCount > 0) blt.stream0 = streams[0];
    // The reference stays valid through Convert because map entries do not move when others are
    // added.
    const Stream& stream = StreamOf(processor);
    blt.frameFormat = stream.frameFormat;
    blt.autoProcessing = stream.autoProcessing;
    blt.colorSpaceSet = stream.colorSpaceSet;
    blt.colorSpace = ColorSpaceBits(stream.colorSpace);
    if (view) {
        ComPtr<ID3D11Resource> output;
        view->GetResource(output.GetAddressOf());
        ComPtr<ID3D11Texture2D> texture;
        // The ComPtr gives up its reference at the end of this block. The raw pointer is still
        // good in Convert because the caller's view holds the texture; later it serves for
        // comparison only.
        if (output && SUCCEEDED(output.As(&texture))) blt.output = texture.Get();
    }
    if (blt.stream0.pInputSurface) {
        ComPtr<ID3D11Resource> input;
        blt.stream0.pInputSurface->GetResource(input.GetAddressOf());
        // A null result, for a resource that is not a planar double, leads to E_INVALIDARG below.
        blt.input = PlanarSurfaceDouble::From(input.Get());
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC desc = {};
        blt.stream0.pInputSurface->GetDesc(&desc);
        blt.inputSlice = desc.Texture2D.ArraySlice;
    }

    // Bad arguments win over a queued result and do not use it up: with E_FAIL queued, a blit
    // without a view returns E_INVALIDARG and the next valid blit gets the E_FAIL.
    if (!processor || !view || streamCount == 0 || !streams || !blt.stream0.pInputSurface || !blt.input || !blt.output)
        blt.result = E_INVALIDARG;
    else if (!bltResults.empty()) {
        blt.result = bltResults.front();
        bltResults.pop_front();
    }
    // A queued failure leaves the output texture untouched. A queued success still has to convert,
    // and the result of Convert replaces it.
    if (SUCCEEDED(blt.result)) blt.result = Convert(blt, stream);
    blts.push_back(blt);
    return blt.result;
}

namespace {

struct Rgb {
    double r, g, b;
};

enum class Matrix { Bt601, Bt709, Bt2020 };

// The processor's conversion of one sample (BT.601, BT.709 or BT.2020,
// studio or full range).
Rgb ToRgb(double y, double u, double v, int bits, bool fullRange, Matrix matrix) {
    // Studio levels are given as 8-bit codes and grow with the depth: at 10 bits scale is 4, so 16
    // becomes 64, 128 becomes 512 and 219 becomes 876.
    const double scale = std::pow(2.0, bits - 8);
    const double maxCode = std::pow(2.0, bits) - 1.0;
    double yn, un, vn;
    if (fullRange) {
        // Luma runs from 0 to 1 and chroma is centred on zero, about -0.5 to 0.5, in both
        // branches.
        yn = y / maxCode;
        un = (u - 128.0 * scale) / maxCode;
        vn = (v - 128.0 * scale) / maxCode;
    } else {
        // 8-bit code 16 gives 0 and 235 gives 219 / 219 = 1; at 10 bits the same ends are 64 and
        // 940.
        yn = (y - 16.0 * scale) / (219.0 * scale);
        un = (u - 128.0 * scale) / (224.0 * scale);
        vn = (v - 128.0 * scale) / (224.0 * scale);
    }
    Rgb c;
    if (matrix == Matrix::Bt709) {
        // With un and vn at 0 each of the three matrices yields r = g = b = yn, so a grey input
        // cannot tell them apart; a test of the matrix needs colour.
        c = {yn + 1.5748 * vn, yn - 0.187324 * un - 0.468124 * vn, yn + 1.8556 * un};
    } else if (matrix == Matrix::Bt2020) {
        c = {yn + 1.4746 * vn, yn - 0.164553 * un - 0.571353 * vn, yn + 1.8814 * un};
    } else {
        c = {yn + 1.402 * vn, yn - 0.344136 * un - 0.714136 * vn, yn + 1.772 * un};
    }
    // Codes outside the nominal range leave 0..1, for example studio luma 255 gives 239 / 219 =
    // 1.09. Unclamped, Pack would spill such a value into the neighbouring channel.
    auto clamp = [](double x) { return std::min(1.0, std::max(0.0, x)); };
    return {clamp(c.r), clamp(c.g), clamp(c.b)};
}

// As the stream's colour space describes it.
Rgb ToRgb(double y, double u, double v, int bits, const D3D11_VIDEO_PROCESSOR_COLOR_SPACE& space) {
    // Any nominal range other than 0-255, the undefined zero value included, counts as studio
    // range. The matrix field has one bit, so BT.2020 can only be reached through the DXGI
    // overload.
    return ToRgb(y, u, v, bits, space.Nominal_Range == D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255,
                 space.YCbCr_Matrix ? Matrix::Bt709 : Matrix::Bt601);
}

// As a DXGI colour space describes it: the P2020 ones are BT.2020, the
// P709 ones BT.709, the rest BT.601; full range when so named. The transfer
// function is the output's as well, so the R'G'B' stay as coded.
Rgb ToRgb(double y, double u, double v, int bits, DXGI_COLOR_SPACE_TYPE space) {
    bool full = false;
    Matrix matrix = Matrix::Bt601;
    switch (space) {
        case DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P2020: full = true; matrix = Matrix::Bt2020; break;
        case DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P2020:
        case DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_TOPLEFT_P2020:
        case DXGI_COLOR_SPACE_YCBCR_STUDIO_G2084_LEFT_P2020:
        case DXGI_COLOR_SPACE_YCBCR_STUDIO_G2084_TOPLEFT_P2020: matrix = Matrix::Bt2020; break;
        case DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P709: full = true; matrix = Matrix::Bt709; break;
        case DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709: matrix = Matrix::Bt709; break;
        // This one has P709 primaries, but its X601 suffix names a BT.601 matrix, so the matrix
        // stays at its default.
        case DXGI_COLOR_SPACE_YCBCR_FULL_G22_NONE_P709_X601:
        case DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P601: full = true; break;
        default: break;
    }
    return ToRgb(y, u, v, bits, full, matrix);
}

// Returns false and leaves the pixel alone for a format it cannot write; Convert turns that into
// E_INVALIDARG. The channels must already lie in 0..1.
bool Pack(DXGI_FORMAT format, const Rgb& c, uint32_t* pixel) {
    // Rounds to the nearest code, halves upwards: 0.5 becomes 128 of 255 and 512 of 1023.
    auto q = [](double x, double max) { return static_cast<uint32_t>(std::lround(x * max)); };
    switch (format) {
        // The channel named first sits in the lowest bits and alpha is opaque: pure red is
        // 0xFFFF0000 here and 0xFF0000FF in the R8G8B8A8 case.
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            *pixel = (0xFFu << 24) | (q(c.r, 255) << 16) | (q(c.g, 255) << 8) | q(c.b, 255);
            return true;
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            *pixel = (0xFFu << 24) | (q(c.b, 255) << 16) | (q(c.g, 255) << 8) | q(c.r, 255);
            return true;
        // Ten bits a colour and two of alpha: pure red is 0xC00003FF.
        case DXGI_FORMAT_R10G10B10A2_UNORM:
            *pixel = (3u << 30) | (q(c.b, 1023) << 20) | (q(c.g, 1023) << 10) | q(c.r, 1023);
            return true;
        default: return false;
    }
}

}  // namespace

// Relies on VideoProcessorBlt having checked that input and output are not null. The whole picture
// is built in memory first, so an error return leaves the output as it was.
HRESULT VideoContextDouble::Convert(const RecordedBlt& blt, const Stream& stream) {
    PlanarSurfaceDouble& surface = *blt.input;
    if (blt.inputSlice >= surface.Desc().ArraySize) return E_INVALIDARG;
    D3D11_TEXTURE2D_DESC outputDesc = {};
    blt.output->GetDesc(&outputDesc);
    const UINT inWidth = surface.Desc().Width;
    const UINT inHeight = surface.Desc().Height;
    const int bits = surface.TenBit() ? 10 : 8;
    // Ten-bit samples sit in the upper bits of a 16-bit word, as in P010: code 512 is stored as
    // 0x8000, and shifting by 6 brings it back.
    const int shift = surface.TenBit() ? 6 : 0;
    // Field-order blits blend the two fields: each output row mixes the
    // rows of both fields around it, which a progressive blit never does.
    const bool blend = stream.frameFormat != D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;

    std::vector<uint32_t> pixels(static_cast<size_t>(outputDesc.Width) * outputDesc.Height);
    // A disabled stream is not drawn: the whole target gets the (default,
    // black) background.
    for (UINT y = 0; y < outputDesc.Height && !blt.stream0.Enable; ++y)
        for (UINT x = 0; x < outputDesc.Width; ++x)
            if (!Pack(outputDesc.Format, Rgb{0, 0, 0}, &pixels[static_cast<size_t>(y) * outputDesc.Width + x]))
                return E_INVALIDARG;
    for (UINT y = 0; y < outputDesc.Height && blt.stream0.Enable; ++y) {
        // Nearest sample, rounded down: from 540 input rows to 1080 output rows, y = 3 reads row 3
        // * 540 / 1080 = 1.
        const UINT sy = std::min(inHeight - 1, y * inHeight / outputDesc.Height);
        // The two rows of a field pair: sy = 5 gives rows 4 and 5.
        const UINT pairTop = sy & ~1u;
        // With an odd height the last row has no partner and is averaged with itself: of 5 rows,
        // row 4 pairs with row 4.
        const UINT pairBottom = std::min(inHeight - 1, pairTop + 1);
        for (UINT x = 0; x < outputDesc.Width; ++x) {
            const UINT sx = std::min(inWidth - 1, x * inWidth / outputDesc.Width);
            double luma = surface.Luma(blt.inputSlice, sx, sy) >> shift;
            if (blend)
                luma = ((surface.Luma(blt.inputSlice, sx, pairTop) >> shift) +
                        (surface.Luma(blt.inputSlice, sx, pairBottom) >> shift)) / 2.0;
            // Chroma has half the resolution both ways, so a 2x2 block of luma shares one U and V
            // pair. It is taken from the nearest row even when the luma is blended.
            const double u = surface.Chroma(blt.inputSlice, sx / 2, sy / 2, 0) >> shift;
            const double v = surface.Chroma(blt.inputSlice, sx / 2, sy / 2, 1) >> shift;
            const Rgb rgb = stream.colorSpace1Set ? ToRgb(luma, u, v, bits, stream.colorSpace1)
                                                  : ToRgb(luma, u, v, bits, stream.colorSpace);
            if (!Pack(outputDesc.Format, rgb,
                      &pixels[static_cast<size_t>(y) * outputDesc.Width + x]))
                return E_INVALIDARG;
        }
    }
    ComPtr<ID3D11Device> device;
    blt.output->GetDevice(device.GetAddressOf());
    ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.GetAddressOf());
    // The row pitch is four bytes a pixel, which holds for each format Pack accepts; a wider
    // format added there would need a change here.
    context->UpdateSubresource(blt.output, 0, nullptr, pixels.data(), outputDesc.Width * 4, 0);
    return S_OK;
}

}  // namespace OrvaTest
