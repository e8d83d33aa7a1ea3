/*
 * Settles one colour description for a stream and renders it for two audiences: the media type's
 * control flags and the text shown to the viewer. Choose resolves each property on its own, so a
 * matrix from the options can stand beside a range from the stream's tags. The flags and both
 * texts then read only the resolved fields, which keeps what the viewer is told in step with what
 * the module gets.
 */
#include "demo/StreamColour.h"

#include "ExtendedColorInfo.h"

namespace OrvaDemo {

using namespace OrvaMediaAPI;

namespace {

// Players take a stream larger than PAL/NTSC SD for HD.
constexpr int kSdMaxWidth = 1024;
constexpr int kSdMaxHeight = 576;

// The last argument is returned untested, so callers pass a real value there; that is what keeps
// Unset out of the resolved fields.
template <typename T>
T First(T a, T b, T c) {
    if (a != T::Unset) return a;
    if (b != T::Unset) return b;
    return c;
}

const char* MatrixName(ColourMatrix matrix) {
    switch (matrix) {
        case ColourMatrix::Bt709: return "BT.709";
        case ColourMatrix::Bt2020: return "BT.2020";
        default: return "BT.601";
    }
}

}  // namespace

StreamColour StreamColour::Choose(const ColourTags& options, const ColourTags& stream, int width, int height,
                                  bool subsampled) {
    StreamColour colour;
    // Both limits are exclusive, and passing either is enough: 720x576 stays BT.601, while
    // 1280x720 becomes BT.709.
    const ColourMatrix guess =
        (width > kSdMaxWidth || height > kSdMaxHeight) ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
    colour.matrix = First(options.matrix, stream.matrix, guess);
    colour.range = First(options.range, stream.range, ColourRange::Limited);
    colour.siting = First(options.siting, stream.siting, ChromaSiting::Center);
    colour.transfer = First(options.transfer, stream.transfer, ColourTransfer::Sdr);
    colour.subsampled = subsampled;
    // Matrix and range may come from different sources and still count as declared. Siting and
    // transfer have no say, so a description can be declared while its siting is the default.
    colour.declared = (options.matrix != ColourMatrix::Unset || stream.matrix != ColourMatrix::Unset) &&
                      (options.range != ColourRange::Unset || stream.range != ColourRange::Unset);
    return colour;
}

uint32_t StreamColour::ControlFlags() const {
    ExtendedColorInfo info;
    // The final branch of each choice also takes in Unset, so a description filled in by hand
    // still gives defined flags.
    info.chromaSiting = siting == ChromaSiting::Left      ? CHROMA_SITING_MPEG2
                        : siting == ChromaSiting::TopLeft ? CHROMA_SITING_COSITED
                                                          : CHROMA_SITING_MPEG1;
    info.nominalRange = range == ColourRange::Full ? NOMINAL_RANGE_FULL : NOMINAL_RANGE_LIMITED;
    info.transferMatrix = matrix == ColourMatrix::Bt709    ? TRANSFER_MATRIX_BT709
                          : matrix == ColourMatrix::Bt2020 ? TRANSFER_MATRIX_BT2020_10
                                                           : TRANSFER_MATRIX_BT601;
    // HDR10 is BT.2020 light whatever matrix the codes were made with.
    info.primaries = (matrix == ColourMatrix::Bt2020 || transfer == ColourTransfer::Pq) ? VIDEO_PRIMARIES_BT2020
                     : matrix == ColourMatrix::Bt709                                    ? VIDEO_PRIMARIES_BT709
                                                                                        : VIDEO_PRIMARIES_SMPTE170M;
    // PQ is tested before the matrix because HDR10 normally comes with BT.2020, which would
    // otherwise select the BT.2020 curve.
    info.transferFunction = transfer == ColourTransfer::Pq       ? TRANSFER_FUNCTION_ST2084
                            : matrix == ColourMatrix::Bt2020     ? TRANSFER_FUNCTION_2020
                                                                 : TRANSFER_FUNCTION_709;
    return info.ToControlFlags();
}

std::string StreamColour::Line() const {
    std::string line = std::string("colour: ") + MatrixName(matrix);
    if (transfer == ColourTransfer::Pq) line += " PQ (HDR10)";
    line += range == ColourRange::Full ? ", full range" : ", limited range";
    // With chroma at every pixel there is no position between luma samples to report, so the
    // siting is left out.
    if (!subsampled)
        line += ", chroma at every pixel";
    else
        line += siting == ChromaSiting::Left      ? ", chroma left-sited"
                : siting == ChromaSiting::TopLeft ? ", chroma top-left-sited"
                                                  : ", chroma centred";
    line += declared ? " (declared)" : " (guessed)";
    return line;
}

std::string StreamColour::Short() const {
    return std::string(MatrixName(matrix)) + (transfer == ColourTransfer::Pq ? " PQ" : "") +
           (range == ColourRange::Full ? " full" : " limited");
}

}  // namespace OrvaDemo
