/*
 * Parses the text headers of a YUV4MPEG2 stream and works out the plane sizes that follow from
 * them. Both parsers split the line into fields, check the leading word and gather values in a
 * local result that reaches the caller only on success. The stream header comes first: its
 * interlacing decides whether a frame header's own field order is looked at.
 */
#include "demo/Y4mHeader.h"

#include <vector>

#include "demo/NumberText.h"

namespace OrvaDemo {

// Odd sizes round up so that the last luma column has chroma too: a width of 5 gives 3.
int Y4mStreamInfo::ChromaWidth() const { return layout == Y4mLayout::Yuv444 ? width : (width + 1) / 2; }

int Y4mStreamInfo::ChromaHeight() const {
    // Only the 4:2:0 layouts halve the rows; 4:2:2 halves the width alone.
    return (layout == Y4mLayout::Yuv420 || layout == Y4mLayout::Yuv420p10) ? (height + 1) / 2 : height;
}

size_t Y4mStreamInfo::PlaneRowBytes(int plane) const {
    return static_cast<size_t>(plane == 0 ? width : ChromaWidth()) * BytesPerSample();
}

// Sample data only, without the frame header line. 1920x1080 in 4:2:0 takes 2073600 + 2 * 518400 =
// 3110400 bytes, and twice that in the 10-bit layout.
size_t Y4mStreamInfo::FrameBytes() const {
    size_t total = 0;
    for (int plane = 0; plane < 3; ++plane) total += PlaneRowBytes(plane) * static_cast<size_t>(PlaneRows(plane));
    return total;
}

namespace {

// Runs of spaces yield no empty fields, and the parsers rely on this when they read a field's
// first character unchecked.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        if (end > start) fields.push_back(line.substr(start, end - start));
        // Once the last field is taken this lands past the end of the line, which stops the loop.
        start = end + 1;
    }
    return fields;
}

bool LayoutOf(const std::string& colourSpace, Y4mLayout* layout) {
    // 420jpeg, 420paldv and 420mpeg2 differ only in where the chroma samples
    // sit (SitingOf).
    if (colourSpace == "420jpeg" || colourSpace == "420paldv" || colourSpace == "420mpeg2" || colourSpace == "420") {
        *layout = Y4mLayout::Yuv420;
    } else if (colourSpace == "422") {
        *layout = Y4mLayout::Yuv422;
    } else if (colourSpace == "444") {
        *layout = Y4mLayout::Yuv444;
    } else if (colourSpace == "420p10") {
        *layout = Y4mLayout::Yuv420p10;
    } else {
        // The layout is left untouched for an unknown name.
        return false;
    }
    return true;
}

ChromaSiting SitingOf(const std::string& colourSpace) {
    if (colourSpace == "420jpeg") return ChromaSiting::Center;
    if (colourSpace == "420mpeg2") return ChromaSiting::Left;
    // PAL DV takes Cr on the top-left luma sample and Cb on the line below:
    // top-left is the nearest the converter has.
    if (colourSpace == "420paldv") return ChromaSiting::TopLeft;
    // Plain 420 names no siting, and 4:2:2, 4:4:4 and 10-bit names end here too; Unset lets a
    // viewer option or the default decide.
    return ChromaSiting::Unset;
}

}  // namespace

bool Y4mHeader::ParseStream(const std::string& line, Y4mStreamInfo* info, std::string* error) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.empty() || fields[0] != kMagic) {
        *error = "not a YUV4MPEG2 stream: it does not start with \"YUV4MPEG2 \"";
        return false;
    }
    // Starts from the defaults, so tags missing from the header keep them. A tag given twice takes
    // the later value.
    Y4mStreamInfo result;
    bool hasWidth = false, hasHeight = false;
    for (size_t i = 1; i < fields.size(); ++i) {
        const char tag = fields[i][0];
        const std::string value = fields[i].substr(1);
        switch (tag) {
            case 'W':
            case 'H': {
                int size = 0;
                // Zero and anything above 16384 are refused here, so later size arithmetic works
                // with bounded, positive dimensions.
                if (!NumberText::ToInt(value, 1, kMaxDimension, &size)) {
                    *error = std::string("the stream header's ") + (tag == 'W' ? "width" : "height") + " \"" + value +
                             "\" is not a whole number from 1 to " + std::to_string(kMaxDimension);
                    return false;
                }
                (tag == 'W' ? result.width : result.height) = size;
                (tag == 'W' ? hasWidth : hasHeight) = true;
                break;
            }
            case 'F':
                // Zero is refused on either side, since frame durations are computed by dividing
                // by the rate.
                if (!NumberText::ToRatio(value, UINT32_MAX, &result.rateNumerator, &result.rateDenominator) ||
                    result.rateNumerator == 0 || result.rateDenominator == 0) {
                    *error = "the stream header's frame rate \"" + value + "\" is not a ratio N:D of positive numbers";
                    return false;
                }
                break;
            case 'A':
                // Both numbers must be zero or neither: 0:0 passes as unknown, 0:1 is an error.
                if (!NumberText::ToRatio(value, UINT32_MAX, &result.pixelAspectNumerator,
                                         &result.pixelAspectDenominator) ||
                    ((result.pixelAspectNumerator == 0) != (result.pixelAspectDenominator == 0))) {
                    *error = "the stream header's pixel aspect \"" + value + "\" is not a ratio N:D (0:0 for unknown)";
                    return false;
                }
                break;
            case 'I':
                if (value == "p") {
                    result.interlacing = Y4mInterlacing::Progressive;
                } else if (value == "t") {
                    result.interlacing = Y4mInterlacing::TopFieldFirst;
                } else if (value == "b") {
                    result.interlacing = Y4mInterlacing::BottomFieldFirst;
                } else if (value == "m") {
                    result.interlacing = Y4mInterlacing::Mixed;
                } else {
                    *error = "the stream header's interlacing \"I" + value + "\" is none of Ip, It, Ib, Im";
                    return false;
                }
                break;
            case 'C':
                if (!LayoutOf(value, &result.layout)) {
                    *error = "the colour space \"C" + value +
                             "\" is not supported (C420jpeg, C420paldv, C420mpeg2, C422, C444 and C420p10 are)";
                    return false;
                }
                // Recorded only once the layout is known to be supported.
                result.colourSpace = value;
                result.tags.siting = SitingOf(value);
                break;
            case 'X':
                // Extensions; only the colour range matters to the picture.
                if (value == "COLORRANGE=FULL") result.fullRange = true;
                if (value == "COLORRANGE=LIMITED") result.fullRange = false;
                // The tag is set only for these two spellings. Without one it stays Unset, whereas
                // fullRange is false both for a declared limited range and for none.
                if (value == "COLORRANGE=FULL" || value == "COLORRANGE=LIMITED")
                    result.tags.range = result.fullRange ? ColourRange::Full : ColourRange::Limited;
                break;
            default: break;  // unknown tags are ignored, as the format asks
        }
    }
    // Width and height are the only tags without a usable default; if both are missing, the
    // message names the width.
    if (!hasWidth || !hasHeight) {
        *error = std::string("the stream header gives no ") + (hasWidth ? "height (H)" : "width (W)");
        return false;
    }
    *info = result;
    return true;
}

bool Y4mHeader::ParseFrame(const std::string& line, const Y4mStreamInfo& stream, Y4mFrameInfo* frame,
                           std::string* error) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.empty() || fields[0] != "FRAME") {
        *error = "a frame header does not start with \"FRAME\"";
        return false;
    }
    Y4mFrameInfo result;
    result.interlaced =
        stream.interlacing == Y4mInterlacing::TopFieldFirst || stream.interlacing == Y4mInterlacing::BottomFieldFirst;
    result.topFieldFirst = stream.interlacing == Y4mInterlacing::TopFieldFirst;
    for (size_t i = 1; i < fields.size(); ++i) {
        // "Ixyz": x is the presentation (t/T top first, b/B bottom first,
        // 1/2/3 progressive), y whether the frame was sampled as fields.
        if (stream.interlacing != Y4mInterlacing::Mixed || fields[i][0] != 'I' || fields[i].size() < 3) continue;
        // Reached only in a mixed stream, with at least three characters in the field. "Itip"
        // gives interlaced, top field first; "Itpp" gives progressive, because the frame was not
        // sampled as fields.
        const char order = fields[i][1];
        const bool sampledAsFields = fields[i][2] == 'i';
        result.interlaced = sampledAsFields && (order == 't' || order == 'T' || order == 'b' || order == 'B');
        result.topFieldFirst = result.interlaced && (order == 't' || order == 'T');
    }
    *frame = result;
    return true;
}

}  // namespace OrvaDemo
