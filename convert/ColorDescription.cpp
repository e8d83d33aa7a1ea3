/*
 * Turns the colour fields of a media type into a description the converters can use, and that
 * description into text. Resolve starts from the defaults and overwrites a field only when the
 * stream gives a value it accepts. An unknown value keeps the default silently, while an
 * unsupported one keeps it and is reported.
 */
#include "convert/ColorDescription.h"

namespace OrvaMediaAPI::Impl {

namespace {
// The transfer functions DXVA and Media Foundation define (1 to 17).
constexpr uint32_t kLastTransferFunction = 17;

const wchar_t* MatrixName(YuvMatrix matrix) {
    switch (matrix) {
        case YuvMatrix::Bt709: return L"BT.709";
        case YuvMatrix::Smpte240M: return L"SMPTE 240M";
        case YuvMatrix::Bt2020: return L"BT.2020";
        // Covers Bt601 itself as well as a value outside the enum.
        default: return L"BT.601";
    }
}
}  // namespace

ColorDescription ColorDescription::Resolve(const ExtendedColorInfo& info, std::vector<std::wstring>* fallbacks) {
    ColorDescription d;
    // Only reports: the field in `d` keeps its default because the failing case does not assign
    // it.
    auto fallback = [&](const wchar_t* field, uint32_t value, const wchar_t* used) {
        if (fallbacks)
            fallbacks->push_back(std::wstring(L"Unsupported ") + field + L" " + std::to_wstring(value) +
                                 L" in the media type: " + used + L" used");
    };

    switch (info.transferMatrix) {
        case TRANSFER_MATRIX_UNKNOWN: break;
        case TRANSFER_MATRIX_BT709: d.matrix = YuvMatrix::Bt709; break;
        case TRANSFER_MATRIX_BT601: d.matrix = YuvMatrix::Bt601; break;
        case TRANSFER_MATRIX_SMPTE240M: d.matrix = YuvMatrix::Smpte240M; break;
        case TRANSFER_MATRIX_BT2020_10:
        case TRANSFER_MATRIX_BT2020_12: d.matrix = YuvMatrix::Bt2020; break;
        default: fallback(L"transfer matrix", info.transferMatrix, L"BT.601"); break;
    }

    switch (info.nominalRange) {
        case NOMINAL_RANGE_UNKNOWN: break;
        case NOMINAL_RANGE_FULL: d.range = YuvRange::Full; break;
        case NOMINAL_RANGE_LIMITED: d.range = YuvRange::Limited; break;
        default: fallback(L"nominal range", info.nominalRange, L"limited range"); break;
    }

    // Any combination of the siting bits is a valid description; only the
    // two co-siting bits move the samples.
    d.chromaLeft = (info.chromaSiting & CHROMA_SITING_HORIZONTALLY_COSITED) != 0;
    d.chromaTop = (info.chromaSiting & CHROMA_SITING_VERTICALLY_COSITED) != 0;

    // 17 is still taken as it is; 18 leaves the field unknown and reports "Unsupported transfer
    // function 18 in the media type: SDR used".
    if (info.transferFunction <= kLastTransferFunction) {
        d.transferFunction = info.transferFunction;
    } else {
        fallback(L"transfer function", info.transferFunction, L"SDR");
    }

    // The value 1 is refused although it lies below the upper limit.
    if (info.primaries == 1 || info.primaries > VIDEO_PRIMARIES_BT2020) {
        fallback(L"primaries", info.primaries, L"the display's");
    } else {
        d.primaries = info.primaries;
    }
    // `bits` is still 8 here, whatever the stream; DX11VAFrameConverter::CopyColor, for one, sets
    // it from its texture format.
    return d;
}

std::wstring ColorDescription::Text() const {
    std::wstring text = MatrixName(matrix);
    text += range == YuvRange::Full ? L", full range" : L", limited range";
    if (chromaLeft && chromaTop) text += L", chroma top-left-sited";
    else if (chromaLeft) text += L", chroma left-sited";
    else if (chromaTop) text += L", chroma top-sited";
    else text += L", chroma centred";
    // Transfer functions other than ST 2084 and HLG are left out of the text, as is the bit depth.
    if (IsPq()) text += L", ST 2084";
    if (transferFunction == TRANSFER_FUNCTION_HLG) text += L", HLG";
    if (primaries == VIDEO_PRIMARIES_BT2020) text += L", BT.2020 primaries";
    return text;
}

}  // namespace OrvaMediaAPI::Impl
