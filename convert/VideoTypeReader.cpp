/*
 * Reads fields out of a media type's untyped format block and derives size, decoder-texture kind
 * and log text from them. The methods share no state. Those that open the block check the format
 * type together with its length before copying, so a truncated block is reported as absent rather
 * than read past its end.
 */
#include "convert/VideoTypeReader.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "frame/LogRecord.h"

namespace OrvaMediaAPI::Impl {

bool VideoTypeReader::FindBitmapHeader(const AM_MEDIA_TYPE* record, BITMAPINFOHEADER* header) {
    if (!record || !record->pbFormat) return false;
    size_t offset = 0;
    if (IsEqualGUID(record->formattype, FORMAT_VideoInfo) && record->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        offset = offsetof(VIDEOINFOHEADER, bmiHeader);
    } else if ((IsEqualGUID(record->formattype, FORMAT_VideoInfo2) && record->cbFormat >= sizeof(VIDEOINFOHEADER2)) ||
               (IsEqualGUID(record->formattype, FORMAT_MPEG2Video) && record->cbFormat >= MPEG2VIDEOINFO_MIN_SIZE)) {
        // An MPEG-2 block begins with a VIDEOINFOHEADER2, so one offset serves both format types.
        offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    } else {
        return false;
    }
    // The block comes from the host with no promise of alignment.
    std::memcpy(header, record->pbFormat + offset, sizeof(*header));
    return true;
}

ExtendedColorInfo VideoTypeReader::ColorInfo(const AM_MEDIA_TYPE* record) {
    if (!record || !record->pbFormat) return ExtendedColorInfo{};
    const bool flagged =
        (IsEqualGUID(record->formattype, FORMAT_VideoInfo2) && record->cbFormat >= sizeof(VIDEOINFOHEADER2)) ||
        (IsEqualGUID(record->formattype, FORMAT_MPEG2Video) && record->cbFormat >= MPEG2VIDEOINFO_MIN_SIZE);
    // FORMAT_VideoInfo ends up here as well: its header has no control flags to read.
    if (!flagged) return ExtendedColorInfo{};
    uint32_t flags = 0;
    std::memcpy(&flags, record->pbFormat + offsetof(VIDEOINFOHEADER2, dwControlFlags), sizeof(flags));
    return ExtendedColorInfo::FromControlFlags(flags);
}

// For example, 720x576 at 16:9 gives a width of 16 * 576 / 9 = 1024, and a quarter turn makes it
// 576x1024. The height is kept and the division truncates, so 480 lines at 16:9 give 853. The
// product is formed in 64 bits so that large ratios do not overflow. A zero in either ratio term
// keeps the coded width.
SIZE VideoTypeReader::DisplaySize(SIZE size, uint32_t rotation, uint32_t numerator, uint32_t denominator) {
    int32_t width = static_cast<int32_t>(std::abs(static_cast<int64_t>(size.cx)));
    int32_t height = static_cast<int32_t>(std::abs(static_cast<int64_t>(size.cy)));
    if (numerator != 0 && denominator != 0)
        width = static_cast<int32_t>(static_cast<int64_t>(numerator) * height / static_cast<int64_t>(denominator));
    if (rotation == 1 || rotation == 3) std::swap(width, height);
    return SIZE{width, height};
}

// Both conditions are needed: NV12 with an ordinary compression code yields false.
bool VideoTypeReader::IsDecoderTexture(const GUID& subtype, uint32_t compression) {
    const bool decoderFormat = IsEqualGUID(subtype, MEDIASUBTYPE_NV12) || IsEqualGUID(subtype, MEDIASUBTYPE_P010);
    const bool marked = compression == BI_COMPRESSION_DXVA || compression == BI_COMPRESSION_DXVA_LOWER ||
                        compression == BI_COMPRESSION_DXvA || compression == BI_COMPRESSION_DxVA;
    return decoderFormat && marked;
}

// Subtypes without a name here still print their GUID, so the log line identifies them.
std::wstring VideoTypeReader::SubtypeText(const GUID& subtype) {
    static constexpr GUID kNone = {};
    const wchar_t* name = L"(Unknown)";
    if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) name = L"MEDIASUBTYPE_NV12";
    else if (IsEqualGUID(subtype, MEDIASUBTYPE_YV12)) name = L"MEDIASUBTYPE_YV12";
    else if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB32)) name = L"MEDIASUBTYPE_RGB32";
    else if (IsEqualGUID(subtype, MEDIASUBTYPE_P010)) name = L"MEDIASUBTYPE_P010";
    else if (IsEqualGUID(subtype, kNone)) name = L"(None)";
    return std::wstring(name) + L" " +
           Format(L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(subtype.Data1),
                  subtype.Data2, subtype.Data3, subtype.Data4[0], subtype.Data4[1], subtype.Data4[2], subtype.Data4[3],
                  subtype.Data4[4], subtype.Data4[5], subtype.Data4[6], subtype.Data4[7]);
}

}  // namespace OrvaMediaAPI::Impl
