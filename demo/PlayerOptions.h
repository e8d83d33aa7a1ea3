// What the viewer asked for on the command line, and the strict reading of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Hdr10MetaData.h"
#include "demo/StreamColour.h"

namespace OrvaDemo {

struct PlayerOptions {
    std::string input;  // empty: the built-in pattern; "-": standard input
    std::string name;   // what the title and messages call the input; empty: its path
    double duration = 0;  // the input's length in seconds for the progress line; 0: unknown
    int mode = 1;       // display mode 1 to 6
    int rotation = 0;   // quarter turns clockwise
    bool mirror = false;
    bool flip = false;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int tint = 0;
    int width = 1280;  // window client size
    int height = 720;
    int64_t frames = 0;  // 0: the whole stream (the pattern: kPatternFrames)
    bool untimed = false;
    std::string capturePath;    // empty: no capture; .bmp or .png
    std::string shotFolder;     // where the s key saves; empty: the current folder
    std::string seekRequest;    // --seek-request: the pipe's producer restarts at what is written there
    std::string referencePath;  // the pattern's own conversion of its last shown frame
    int logLevel = 2;
    bool hdr10 = false;
    // --matrix, --range, --chroma-location, --transfer: over the stream's tags.
    ColourTags colour;
    // --hdr10-metadata: the stream's mastering display and light levels.
    OrvaMediaAPI::Hdr10MetaData hdr10MetaData = {};
    int64_t resetAt = -1;  // frame after which the device is reset, as after a loss
    bool help = false;

    static constexpr int64_t kPatternFrames = 150;  // five seconds at 30 frames/s
};

class OptionParser {
public:
    // False with a one-line reason in `error` for anything it cannot take.
    static bool Parse(const std::vector<std::string>& arguments, PlayerOptions* options, std::string* error);
    static const char* Usage();
};

}  // namespace OrvaDemo
