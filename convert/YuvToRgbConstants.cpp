#include "convert/YuvToRgbConstants.h"

namespace OrvaMediaAPI::Impl {

namespace {
// Luma weights Kr and Kb of each standard.
void Weights(YuvMatrix matrix, double* kr, double* kb) {
    switch (matrix) {
        case YuvMatrix::Bt709: *kr = 0.2126; *kb = 0.0722; break;
        case YuvMatrix::Smpte240M: *kr = 0.212; *kb = 0.087; break;
        case YuvMatrix::Bt2020: *kr = 0.2627; *kb = 0.0593; break;
        default: *kr = 0.299; *kb = 0.114; break;
    }
}

void Row(float* row, double y, double cb, double cr) {
    row[0] = static_cast<float>(y);
    row[1] = static_cast<float>(cb);
    row[2] = static_cast<float>(cr);
    row[3] = 0.0f;
}
}  // namespace

YuvToRgbConstants YuvToRgbConstants::From(const ColorDescription& color, SIZE luma, SIZE chroma) {
    YuvToRgbConstants c = {};
    double kr = 0.0, kb = 0.0;
    Weights(color.matrix, &kr, &kb);
    const double kg = 1.0 - kr - kb;
    Row(c.rowR, 1.0, 0.0, 2.0 * (1.0 - kr));
    Row(c.rowG, 1.0, -2.0 * kb * (1.0 - kb) / kg, -2.0 * kr * (1.0 - kr) / kg);
    Row(c.rowB, 1.0, 2.0 * (1.0 - kb), 0.0);

    // A UNORM texel of code k is k / 255, or for 10-bit codes shifted into 16
    // bits k * 64 / 65535: codePerUnit turns texture values back into codes.
    const bool ten = color.bits > 8;
    const double codePerUnit = ten ? 65535.0 / 64.0 : 255.0;
    const double step = ten ? 4.0 : 1.0;  // one 8-bit code in codes of the stream
    const double maxCode = ten ? 1023.0 : 255.0;
    double lumaBlack, lumaRange, chromaMid, chromaRange;
    if (color.range == YuvRange::Full) {
        lumaBlack = 0.0;
        lumaRange = maxCode;
        chromaMid = 128.0 * step;
        chromaRange = maxCode;
    } else {
        lumaBlack = 16.0 * step;
        lumaRange = 219.0 * step;
        chromaMid = 128.0 * step;
        chromaRange = 224.0 * step;
    }
    c.black[0] = static_cast<float>(lumaBlack / codePerUnit);
    c.black[1] = c.black[2] = static_cast<float>(chromaMid / codePerUnit);
    c.gain[0] = static_cast<float>(codePerUnit / lumaRange);
    c.gain[1] = c.gain[2] = static_cast<float>(codePerUnit / chromaRange);

    // A co-sited chroma sample lies on the first luma sample it covers, a
    // quarter of a chroma texel before the centre of that texel's area.
    if (color.chromaLeft && chroma.cx > 0 && chroma.cx < luma.cx)
        c.chromaShift[0] = static_cast<float>(0.25 / chroma.cx);
    if (color.chromaTop && chroma.cy > 0 && chroma.cy < luma.cy)
        c.chromaShift[1] = static_cast<float>(0.25 / chroma.cy);
    return c;
}

}  // namespace OrvaMediaAPI::Impl
