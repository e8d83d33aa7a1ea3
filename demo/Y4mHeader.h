// The stream header of a YUV4MPEG2 file ("YUV4MPEG2 W1920 H1080 F30000:1001
// It A1:1 C420jpeg\n") and the per-frame header ("FRAME ...\n"), read into
// what the player needs: size, frame rate, pixel aspect, field order and the
// sample layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "demo/StreamColour.h"

namespace OrvaDemo {

enum class Y4mInterlacing { Progressive, TopFieldFirst, BottomFieldFirst, Mixed };

// Sample layouts a stream may carry; all of them are planar Y, Cb, Cr.
enum class Y4mLayout { Yuv420, Yuv422, Yuv444, Yuv420p10 };

struct Y4mStreamInfo {
    int width = 0;
    int height = 0;
    // Frames per second as a ratio; 25:1 when the header gives none.
    uint32_t rateNumerator = 25;
    uint32_t rateDenominator = 1;
    // Pixel (sample) aspect ratio; 0:0 when unknown.
    uint32_t pixelAspectNumerator = 0;
    uint32_t pixelAspectDenominator = 0;
    Y4mInterlacing interlacing = Y4mInterlacing::Progressive;
    Y4mLayout layout = Y4mLayout::Yuv420;
    std::string colourSpace = "420jpeg";  // as the header spells it, without the C
    bool fullRange = false;               // XCOLORRANGE=FULL
    // What the header declares: siting from C420jpeg/C420mpeg2/C420paldv,
    // range from XCOLORRANGE.
    ColourTags tags;

    int BytesPerSample() const { return layout == Y4mLayout::Yuv420p10 ? 2 : 1; }
    int ChromaWidth() const;
    int ChromaHeight() const;
    // Plane i (0 luma, 1 Cb, 2 Cr) as stored in the stream.
    int PlaneRows(int plane) const { return plane == 0 ? height : ChromaHeight(); }
    size_t PlaneRowBytes(int plane) const;
    size_t FrameBytes() const;
};

// Per-frame field order, from the frame header's I tag in a mixed stream.
struct Y4mFrameInfo {
    bool interlaced = false;
    bool topFieldFirst = false;
};

class Y4mHeader {
public:
    static constexpr const char* kMagic = "YUV4MPEG2";
    // Largest width or height accepted (the largest texture the device makes).
    static constexpr int kMaxDimension = 16384;

    // `line` is the header without its final newline. On failure `error`
    // says why in one sentence.
    static bool ParseStream(const std::string& line, Y4mStreamInfo* info, std::string* error);
    // `line` is a frame header without its newline; `stream` gives the field
    // order of frames whose header says nothing.
    static bool ParseFrame(const std::string& line, const Y4mStreamInfo& stream, Y4mFrameInfo* frame,
                           std::string* error);
};

}  // namespace OrvaDemo
