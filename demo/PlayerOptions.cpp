/*
 * Turns the command line into a PlayerOptions value, or into one line saying why it cannot. Parse
 * walks the arguments once: plain flags are matched first, then names that must be followed by a
 * value, whose text is checked against that option's own range or word list. Everything is
 * gathered in a local copy that reaches the caller only when the whole line has been accepted.
 * Usage holds the matching help text, whose defaults and limits are written by hand.
 */
#include "demo/PlayerOptions.h"

#include <climits>
#include <cstdlib>

#include "demo/NumberText.h"

namespace OrvaDemo {

using OrvaMediaAPI::Hdr10MetaData;

namespace {

// Largest window side: the largest texture the device makes.
constexpr int kMaxWindowSide = 16384;

// Only `text` is lowered, and only its ASCII letters, so `end` must be given in lower case:
// "A.PNG" matches ".png". The length test comes first because the subtraction in the loop is
// unsigned and would wrap for a text shorter than the ending.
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

// The ranges and defaults named here repeat those in Parse and PlayerOptions; a change to either
// has to be made in this text as well.
const char* OptionParser::Usage() {
    return "usage: OrvaDemo [options]\n"
           "  --input FILE.y4m | -   play a YUV4MPEG2 stream (\"-\": standard input);\n"
           "                         without it a built-in moving test pattern plays\n"
           "  --name TEXT            what the window title and messages call the input\n"
           "  --duration SECONDS     the input's length, for the progress line\n"
           "  --seek-request FILE    with --input -: a seek writes the position in seconds to\n"
           "                         FILE for the producer to restart the stream there\n"
           "  --mode N               display mode: 1 fit, 2 fill, 3 stretch, 4 16:9 box,\n"
           "                         5 4:3 box, 6 original size (default 1)\n"
           "  --rotate N             rotation clockwise: 0-3 quarter turns or 90, 180, 270\n"
           "  --mirror, --flip       mirror left to right, turn upside down\n"
           "  --brightness N, --contrast N, --saturation N, --tint N   -100 to 100 (default 0)\n"
           "  --size WxH             window client size (default 1280x720)\n"
           "  --frames N             play at most N frames (pattern: 150)\n"
           "  --untimed              show frames as fast as they come, none dropped\n"
           "  --capture FILE         save the last shown picture (FILE.bmp or FILE.png)\n"
           "  --shot-folder DIR      where the s key saves pictures (default: here)\n"
           "  --reference FILE.bmp   pattern only: save its own CPU conversion of the last\n"
           "                         shown frame, to compare the capture with\n"
           "  --reset-at N           reset the video device after frame N, as after a loss\n"
           "  --log-level N          module messages shown: 0 none, 1 errors, 2 warnings,\n"
           "                         3 information (default 2)\n"
           "  --hdr10                ask for HDR10 output\n"
           "  --matrix 601|709|2020  YUV matrix, over the stream's own tag\n"
           "  --range limited|full   code range, over the stream's own tag\n"
           "  --chroma-location left|center|topleft   where 4:2:0 chroma was sampled\n"
           "  --transfer sdr|pq      transfer: pq is HDR10 (BT.2020 primaries)\n"
           "                         untagged streams: BT.709 above 1024 x 576, else\n"
           "                         BT.601; limited range; centred chroma; SDR\n"
           "  --hdr10-metadata RX,RY,GX,GY,BX,BY,WX,WY,MAX,MIN,MAXCLL,MAXFALL\n"
           "                         the stream's HDR10 record: chromaticities x 50000,\n"
           "                         mastering luminance in cd/m2 and 1/10000 cd/m2,\n"
           "                         light levels in cd/m2\n"
           "  --help                 this text\n"
           "keys in the window:\n"
           "  space pause/resume   q, Esc quit   f, Alt+Enter, double-click full screen\n"
           "  s screenshot (PNG)   i statistics  left/right seek 5 s (files via play.sh)\n"
           "  1/2 contrast   3/4 brightness   7/8 saturation (down/up)\n";
}

// On failure `options` is left untouched and `error` holds the reason; on success `error` is not
// written. An option given twice keeps its later value. --help is an ordinary flag here: reading
// goes on after it, so a bad option further along still fails the parse.
bool OptionParser::Parse(const std::vector<std::string>& arguments, PlayerOptions* options, std::string* error) {
    PlayerOptions result;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Sets the target on a match and otherwise leaves it alone, so a flag can only be switched
        // on. The chain of || below stops at the first match.
        auto flag = [&](const char* flagName, bool* target) {
            if (name != flagName) return false;
            *target = true;
            return true;
        };
        if (flag("--mirror", &result.mirror) || flag("--flip", &result.flip) || flag("--untimed", &result.untimed) ||
            flag("--hdr10", &result.hdr10) || flag("--help", &result.help) || flag("-h", &result.help))
            continue;

        // Each name here needs a branch in the chain below. A name without a branch would swallow
        // its value and do nothing; a branch whose name is not listed would not be reached, since
        // the name is refused as unknown first.
        static const char* const kWithValue[] = {
            "--input", "--mode",   "--rotate",  "--brightness", "--contrast",  "--saturation", "--tint",
            "--size",  "--frames", "--capture", "--reference",  "--log-level", "--reset-at",
            "--matrix", "--range", "--chroma-location", "--transfer", "--hdr10-metadata", "--shot-folder",
            "--name", "--duration", "--seek-request"};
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
        // The next argument is taken whatever it looks like, which is what lets "-" and negative
        // numbers such as "--brightness -20" through. It also means that "--input --mirror" names
        // a file called "--mirror". Advancing i keeps the loop from reading the value as an
        // option.
        const std::string& value = arguments[++i];
        auto quoted = [&] { return " \"" + value + "\""; };
        // Shared by the options with a plain integer range. It writes the error itself, so a
        // branch only has to store the answer in `ok`.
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
                int degrees = 0;
                // A value that is not 0 to 3 is tried as degrees: 180 is stored as 2 turns. 45 is
                // refused for its remainder and 360 for being above 270.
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
            // Zero is refused because both fields use other values for "not asked": frames 0 means
            // the whole stream, and resetAt starts at -1.
            int64_t count = 0;
            if (!NumberText::ToInt64(value, 1, INT_MAX, &count)) {
                *error = name + " takes a whole number from 1 to " + std::to_string(INT_MAX) + ", not" + quoted();
                return false;
            }
            (name == "--frames" ? result.frames : result.resetAt) = count;
        } else if (name == "--capture") {
            // The ending is checked now so that a wrong name is reported before anything plays,
            // not when the picture is saved at the end.
            if (!EndsWith(value, ".bmp") && !EndsWith(value, ".png")) {
                *error = "--capture writes a BMP or PNG file: give a name ending in .bmp or .png, not" + quoted();
                return false;
            }
            result.capturePath = value;
        } else if (name == "--seek-request") {
            if (value.empty()) {
                *error = "--seek-request needs a file name";
                return false;
            }
            result.seekRequest = value;
        } else if (name == "--name") {
            result.name = value;
        } else if (name == "--duration") {
            // `end` stays null when the value is empty or starts with a space, and the !end test
            // then refuses it without calling strtod. For "12.5" it points at the terminator, for
            // "12s" at the "s", which fails.
            char* end = nullptr;
            const double seconds = value.empty() || value[0] == ' ' ? -1 : strtod(value.c_str(), &end);
            // The range is written as a negated "inside" test so that NaN, for which both
            // comparisons are false, is refused too.
            if (!end || *end != '\0' || !(seconds > 0 && seconds < 1e9)) {
                *error = "--duration takes a number of seconds above 0, not" + quoted();
                return false;
            }
            result.duration = seconds;
        } else if (name == "--shot-folder") {
            if (value.empty()) {
                *error = "--shot-folder needs a folder name";
                return false;
            }
            result.shotFolder = value;
        } else if (name == "--matrix" || name == "--range" || name == "--chroma-location" || name == "--transfer") {
            // One accepted word of one colour option. `tags` has a single field set; the copying
            // below relies on the other fields being Unset.
            struct Choice {
                const char* option;
                const char* text;
                ColourTags tags;
            };
            static const Choice kChoices[] = {
                {"--matrix", "601", {ColourMatrix::Bt601}},
                {"--matrix", "709", {ColourMatrix::Bt709}},
                {"--matrix", "2020", {ColourMatrix::Bt2020}},
                {"--range", "limited", {ColourMatrix::Unset, ColourRange::Limited}},
                {"--range", "full", {ColourMatrix::Unset, ColourRange::Full}},
                {"--chroma-location", "left", {ColourMatrix::Unset, ColourRange::Unset, ChromaSiting::Left}},
                {"--chroma-location", "center", {ColourMatrix::Unset, ColourRange::Unset, ChromaSiting::Center}},
                {"--chroma-location", "topleft", {ColourMatrix::Unset, ColourRange::Unset, ChromaSiting::TopLeft}},
                {"--transfer", "sdr", {ColourMatrix::Unset, ColourRange::Unset, ChromaSiting::Unset, ColourTransfer::Sdr}},
                {"--transfer", "pq", {ColourMatrix::Unset, ColourRange::Unset, ChromaSiting::Unset, ColourTransfer::Pq}},
            };
            std::string allowed;
            bool found = false;
            for (const Choice& choice : kChoices) {
                if (name != choice.option) continue;
                // Collects the words of this option for the error text, for example
                // "601|709|2020". The loop therefore runs through the whole table even after a
                // match.
                allowed += std::string(allowed.empty() ? "" : "|") + choice.text;
                if (value != choice.text) continue;
                found = true;
                // Only the field that the row sets is copied, so separate options add up:
                // "--matrix 709 --range full" fills two fields and leaves siting and transfer to
                // the stream.
                if (choice.tags.matrix != ColourMatrix::Unset) result.colour.matrix = choice.tags.matrix;
                if (choice.tags.range != ColourRange::Unset) result.colour.range = choice.tags.range;
                if (choice.tags.siting != ChromaSiting::Unset) result.colour.siting = choice.tags.siting;
                if (choice.tags.transfer != ColourTransfer::Unset) result.colour.transfer = choice.tags.transfer;
            }
            if (!found) {
                *error = name + " takes " + allowed + ", not" + quoted();
                return false;
            }
        } else if (name == "--hdr10-metadata") {
            // Twelve numbers, each in its field's range.
            static const int64_t kMaximum[] = {50000, 50000, 50000, 50000, 50000,      50000,
                                               50000, 50000, 100000, UINT32_MAX, 65535, 65535};
            // Starts with one empty item and adds another at each comma, so twelve items need
            // exactly eleven commas. A trailing comma makes a thirteenth, empty item and fails the
            // count.
            std::vector<std::string> items(1);
            for (char c : value) {
                if (c == ',')
                    items.emplace_back();
                else
                    items.back() += c;
            }
            int64_t values[12] = {};
            bool good = items.size() == 12;
            // Stops at the first bad number. The count is tested before, so items[k] is not read
            // past the end of a short list.
            for (size_t k = 0; good && k < 12; ++k) good = NumberText::ToInt64(items[k], 0, kMaximum[k], &values[k]);
            if (!good) {
                *error = "--hdr10-metadata takes twelve whole numbers RX,RY,GX,GY,BX,BY,WX,WY,MAX,MIN,MAXCLL,MAXFALL"
                         " (chromaticities 0 to 50000), not" + quoted();
                return false;
            }
            Hdr10MetaData& record = result.hdr10MetaData;
            // Clears what an earlier --hdr10-metadata may have left before marking the record as
            // valid.
            record = {};
            record.valid = 1;
            // The order is that of the command line: red, green, blue, white point, each x before
            // y. The narrowing casts below lose nothing, because kMaximum has already limited
            // these eight values to 50000, the luminances to 32 bits and the light levels to
            // 65535.
            uint16_t* chromaticities[] = {&record.redX,  &record.redY,  &record.greenX,      &record.greenY,
                                          &record.blueX, &record.blueY, &record.whitePointX, &record.whitePointY};
            for (int k = 0; k < 8; ++k) *chromaticities[k] = static_cast<uint16_t>(values[k]);
            record.maxMasteringLuminance = static_cast<uint32_t>(values[8]);
            record.minMasteringLuminance = static_cast<uint32_t>(values[9]);
            record.maxCLL = static_cast<uint16_t>(values[10]);
            record.maxFALL = static_cast<uint16_t>(values[11]);
        } else if (name == "--reference") {
            if (!EndsWith(value, ".bmp")) {
                *error = name + " writes a BMP file: give a name ending in .bmp, not" + quoted();
                return false;
            }
            result.referencePath = value;
        } else if (name == "--log-level") {
            ok = number(0, 3, &result.logLevel);
        }
        // `ok` is false only after number() has refused a value, and the error text is set by
        // then. The other branches return on their own.
        if (!ok) return false;
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (!result.referencePath.empty() && !result.input.empty()) {
        *error = "--reference is the built-in pattern's own picture; it cannot go with --input";
        return false;
    }
    *options = result;
    return true;
}

}  // namespace OrvaDemo
