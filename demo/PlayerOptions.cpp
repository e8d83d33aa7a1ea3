/*
 * Turns the argument list into a PlayerOptions in one pass from left to right. Plain flags are
 * tried first, then the name is looked up among the options that take a value, and the next
 * argument is read and checked for it. The first argument that cannot be taken ends the pass with
 * a reason. What depends on two options together is checked after the loop, since they may come in
 * either order.
 */
#include "demo/PlayerOptions.h"

#include <climits>

#include "demo/NumberText.h"

namespace OrvaDemo {

namespace {

// Largest window side: the largest texture the device makes.
constexpr int kMaxWindowSide = 16384;

// The ending must be given in lower case: only the text's letters A to Z are lowered before the
// comparison. So "Shot.BMP" passes for ".bmp". A text shorter than the ending is refused first, as
// the subtraction in the index would wrap around.
bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

}  // namespace

const char* OptionParser::Usage() {
    return "usage: OrvaDemo [options]\n"
           "  --input FILE.y4m | -   play a YUV4MPEG2 stream (\"-\": standard input);\n"
           "                         without it a built-in moving test pattern plays\n"
           "  --mode N               display mode: 1 fit, 2 fill, 3 stretch, 4 16:9 box,\n"
           "                         5 4:3 box, 6 original size (default 1)\n"
           "  --rotate N             rotation clockwise: 0-3 quarter turns or 90, 180, 270\n"
           "  --mirror, --flip       mirror left to right, turn upside down\n"
           "  --brightness N, --contrast N, --saturation N, --tint N   -100 to 100 (default 0)\n"
           "  --size WxH             window client size (default 1280x720)\n"
           "  --frames N             play at most N frames (pattern: 150)\n"
           "  --untimed              show frames as fast as they come, none dropped\n"
           "  --capture FILE.bmp     save the last shown picture as a BMP file\n"
           "  --reference FILE.bmp   pattern only: save its own CPU conversion of the last\n"
           "                         shown frame, to compare the capture with\n"
           "  --reset-at N           reset the video device after frame N, as after a loss\n"
           "  --log-level N          module messages shown: 0 none, 1 errors, 2 warnings,\n"
           "                         3 information (default 2)\n"
           "  --hdr10                ask for HDR10 output\n"
           "  --help                 this text\n";
}

bool OptionParser::Parse(const std::vector<std::string>& arguments, PlayerOptions* options, std::string* error) {
    // Filled aside and copied out only on success, so a failed parse leaves the caller's options
    // as they were.
    PlayerOptions result;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        auto flag = [&](const char* flagName, bool* target) {
            if (name != flagName) return false;
            *target = true;
            return true;
        };
        // --help is a flag like the others and does not stop the pass: a bad argument after it
        // still fails the whole parse.
        if (flag("--mirror", &result.mirror) || flag("--flip", &result.flip) || flag("--untimed", &result.untimed) ||
            flag("--hdr10", &result.hdr10) || flag("--help", &result.help) || flag("-h", &result.help))
            continue;

        // A new option with a value needs its name here and a branch below; with the name alone it
        // would be accepted and its value ignored.
        static const char* const kWithValue[] = {
            "--input", "--mode",   "--rotate",  "--brightness", "--contrast",  "--saturation", "--tint",
            "--size",  "--frames", "--capture", "--reference",  "--log-level", "--reset-at"};
        bool known = false;
        for (const char* option : kWithValue) known = known || name == option;
        if (!known) {
            *error = "unknown option " + name + " (--help lists them)";
            return false;
        }
        if (i + 1 == arguments.size()) {
            *error = name + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like: "--tint -20" works, and "--input
        // --flip" names a file called --flip. The increment also keeps the loop from reading the
        // value as an option.
        const std::string& value = arguments[++i];
        auto quoted = [&] { return " \"" + value + "\""; };
        auto number = [&](int minimum, int maximum, int* target) {
            if (NumberText::ToInt(value, minimum, maximum, target)) return true;
            *error = name + " takes a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum) +
                     ", not" + quoted();
            return false;
        };
        bool ok = true;
        if (name == "--input") {
            if (value.empty()) {
                *error = "--input needs a file name or \"-\"";
                return false;
            }
            result.input = value;
        } else if (name == "--mode") {
            ok = number(1, 6, &result.mode);
        } else if (name == "--rotate") {
            // Quarter turns, or degrees.
            if (!NumberText::ToInt(value, 0, 3, &result.rotation)) {
                // "180" is outside 0 to 3, so it is read as degrees: 180 % 90 is 0 and 180 / 90
                // gives 2 turns. "45" leaves a remainder and is refused. "2" does not get here, so
                // it means two turns, not two degrees.
                int degrees = 0;
                if (!NumberText::ToInt(value, 0, 270, &degrees) || degrees % 90 != 0) {
                    *error = "--rotate takes 0 to 3 quarter turns or 90, 180, 270 degrees, not" + quoted();
                    return false;
                }
                result.rotation = degrees / 90;
            }
        } else if (name == "--brightness") {
            ok = number(-100, 100, &result.brightness);
        } else if (name == "--contrast") {
            ok = number(-100, 100, &result.contrast);
        } else if (name == "--saturation") {
            ok = number(-100, 100, &result.saturation);
        } else if (name == "--tint") {
            ok = number(-100, 100, &result.tint);
        } else if (name == "--size") {
            if (!NumberText::ToSize(value, 1, kMaxWindowSide, &result.width, &result.height)) {
                *error = "--size takes WIDTHxHEIGHT, each a whole number from 1 to " + std::to_string(kMaxWindowSide) +
                         ", not" + quoted();
                return false;
            }
        } else if (name == "--frames" || name == "--reset-at") {
            // Both counts start at 1, so the defaults, 0 for frames and -1 for resetAt, can only
            // mean that the option was not given.
            int64_t count = 0;
            if (!NumberText::ToInt64(value, 1, INT_MAX, &count)) {
                *error = name + " takes a whole number from 1 to " + std::to_string(INT_MAX) + ", not" + quoted();
                return false;
            }
            (name == "--frames" ? result.frames : result.resetAt) = count;
        } else if (name == "--capture" || name == "--reference") {
            if (!EndsWith(value, ".bmp")) {
                *error = name + " writes a BMP file: give a name ending in .bmp, not" + quoted();
                return false;
            }
            (name == "--capture" ? result.capturePath : result.referencePath) = value;
        } else if (name == "--log-level") {
            ok = number(0, 3, &result.logLevel);
        }
        if (!ok) return false;
    }
    if (!result.referencePath.empty() && !result.input.empty()) {
        *error = "--reference is the built-in pattern's own picture; it cannot go with --input";
        return false;
    }
    *options = result;
    return true;
}

}  // namespace OrvaDemo
