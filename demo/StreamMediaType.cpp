/*
 * Turns a stream's format and its settled colour into the media type handed to the caller. The
 * type is created with a VIDEOINFOHEADER2 block, which is then filled in place through a pointer
 * into the type's own storage.
 */
#include "demo/StreamMediaType.h"

#include "OrvaAttributeKeys.h"

namespace OrvaDemo {

using namespace OrvaMediaAPI;
using OrvaPlayer::Host::HostMediaType;

HostMediaType* StreamMediaType::Create(const StreamFormat& format, const StreamColour& colour) {
    HostMediaType* type = HostMediaType::Create(MEDIASUBTYPE_YV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2,
                                                format.width, format.height);
    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type->FormatBlock().data());
    info->rcSource = {0, 0, format.width, format.height};
    info->rcTarget = info->rcSource;
    // Units of 100 ns, rounded to nearest: 30000:1001 gives 333666.67, stored as 333667. The rate
    // numerator must not be zero.
    info->AvgTimePerFrame = static_cast<int64_t>(10000000.0 * format.rateDenominator / format.rateNumerator + 0.5);
    // AMINTERLACE_IsInterlaced, AMINTERLACE_Field1First.
    info->dwInterlaceFlags = format.interlaced ? (0x1u | (format.topFieldFirst ? 0x4u : 0u)) : 0u;
    info->dwControlFlags = colour.ControlFlags();
    info->dwPictAspectRatioX = format.aspectNumerator ? format.aspectNumerator : static_cast<uint32_t>(format.width);
    info->dwPictAspectRatioY = format.aspectNumerator ? format.aspectDenominator : static_cast<uint32_t>(format.height);
    // Average bits per pixel over all three planes: 4:2:0 has 1.5 samples per pixel, so 12 bits at
    // one byte each and 24 at two.
    const int bits = format.avFormat == AV_FRAME_FORMAT_YUV422P       ? 16
                     : format.avFormat == AV_FRAME_FORMAT_YUV444P     ? 24
                     : format.avFormat == AV_FRAME_FORMAT_YUV420P10LE ? 24
                                                                      : 12;
    info->bmiHeader.biBitCount = static_cast<uint16_t>(bits);
    // Multiplied in 64 bits before the division; 1920x1080 at 12 bits gives 3110400 bytes.
    info->bmiHeader.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(format.width) * format.height * bits / 8);
    if (format.aspectNumerator) {
        type->SetUINT32(ATTR_ASPECT_NUMERATOR, format.aspectNumerator);
        type->SetUINT32(ATTR_ASPECT_DENOMINATOR, format.aspectDenominator);
    }
    return type;
}

}  // namespace OrvaDemo
