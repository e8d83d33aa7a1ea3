// What the viewer asked for on the command line, and the strict reading of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaDemo {

struct PlayerOptions {
    std::string input;  // empty: the built-in pattern; "-": standard input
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
    std::string capturePath;    // empty: no capture
    std::string referencePath;  // the pattern's own conversion of its last shown frame
    int logLevel = 2;
    bool hdr10 = false;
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
