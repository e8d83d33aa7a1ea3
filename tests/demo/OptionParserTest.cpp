/*
 * Feeds argument lists to OptionParser::Parse and checks the PlayerOptions it fills in or the
 * error text it gives back. Accepted lists are compared field by field, once with values at the
 * ends of their ranges and once with the defaults. Refused lists come from a table that pairs the
 * arguments with the start of the expected message. On refusal the caller's options must stay as
 * they were, so a caller can rely on the return value alone to know whether the fields changed.
 */
#include <gtest/gtest.h>

#include "demo/PlayerOptions.h"

namespace OrvaDemo {
namespace {

TEST(OptionParser, TakesEveryOption) {
    PlayerOptions options;
    std::string error;
    // A value may itself begin with a dash: "-" is taken as the input name and "-100" and "-5" as
    // numbers, not as further options. The order of the options carries no meaning here.
    ASSERT_TRUE(OptionParser::Parse({"--input", "-", "--mode", "3", "--rotate", "270", "--mirror", "--flip",
                                     "--brightness", "-100", "--contrast", "100", "--saturation", "5", "--tint", "-5",
                                     "--size", "640x360", "--frames", "2147483647", "--untimed", "--capture",
                                     "out.BMP", "--log-level", "0", "--hdr10", "--reset-at", "3"},
                                    &options, &error))
        << error;
    EXPECT_EQ(options.input, "-");
    EXPECT_EQ(options.mode, 3);
    // Degrees are stored as quarter turns: 270 / 90 = 3.
    EXPECT_EQ(options.rotation, 3);
    EXPECT_TRUE(options.mirror);
    EXPECT_TRUE(options.flip);
    EXPECT_EQ(options.brightness, -100);
    EXPECT_EQ(options.contrast, 100);
    EXPECT_EQ(options.saturation, 5);
    EXPECT_EQ(options.tint, -5);
    EXPECT_EQ(options.width, 640);
    EXPECT_EQ(options.height, 360);
    // The largest 32-bit signed value is still accepted; the table of bad cases holds a longer
    // number that must be refused, not wrapped.
    EXPECT_EQ(options.frames, 2147483647);
    EXPECT_TRUE(options.untimed);
    // The check of the ending ignores case, and the path is kept as typed, not lowered.
    EXPECT_EQ(options.capturePath, "out.BMP");
    EXPECT_EQ(options.logLevel, 0);
    EXPECT_TRUE(options.hdr10);
    EXPECT_EQ(options.resetAt, 3);
    EXPECT_FALSE(options.help);
}

TEST(OptionParser, DefaultsPlayThePatternInA720pWindow) {
    PlayerOptions options;
    std::string error;
    // An empty list is valid, so the arguments are the options alone, without the program name in
    // front.
    ASSERT_TRUE(OptionParser::Parse({}, &options, &error));
    EXPECT_TRUE(options.input.empty());
    EXPECT_EQ(options.width, 1280);
    EXPECT_EQ(options.height, 720);
    EXPECT_EQ(options.mode, 1);
    // Zero stands for no count given. It can't be asked for by hand, since --frames takes 1 and
    // up.
    EXPECT_EQ(options.frames, 0);
    EXPECT_TRUE(options.capturePath.empty());
    ASSERT_TRUE(OptionParser::Parse({"--rotate", "2"}, &options, &error));
    // Small numbers are already quarter turns. The two spellings, 0 to 3 and 90, 180, 270, don't
    // overlap, so one option can take both.
    EXPECT_EQ(options.rotation, 2);
    ASSERT_TRUE(OptionParser::Parse({"--help"}, &options, &error));
    EXPECT_TRUE(options.help);
}

// The reason need only be the beginning of the message, so a row may stop before the quoted value
// or the rest of the sentence.
struct BadCase {
    std::vector<std::string> arguments;
    const char* reason;
};

TEST(OptionParser, RefusesBadValuesWithOneLineReasons) {
    // The rows cover trailing junk, overflow, values one past a limit, wrong case, missing and
    // empty values, and unknown names. The --hdr10-metadata rows have eleven numbers, a first
    // number above 50000, a trailing comma and a negative number. The last row is different: both
    // options are good alone and are refused only together.
    const BadCase cases[] = {
        {{"--frames", "5x"}, "--frames takes a whole number from 1 to 2147483647, not \"5x\""},
        {{"--frames", "2147483647999"}, "--frames takes a whole number from 1 to 2147483647, not \"2147483647999\""},
        {{"--frames", "0"}, "--frames takes a whole number from 1"},
        {{"--size", "320x200junk"}, "--size takes WIDTHxHEIGHT, each a whole number from 1 to 16384, not \"320x200junk\""},
        {{"--size", "99999x99999"}, "--size takes WIDTHxHEIGHT"},
        {{"--mode", "0"}, "--mode takes a whole number from 1 to 6, not \"0\""},
        {{"--mode", "7"}, "--mode takes a whole number from 1 to 6"},
        {{"--rotate", "45"}, "--rotate takes 0 to 3 quarter turns or 90, 180, 270 degrees, not \"45\""},
        {{"--rotate", "360"}, "--rotate takes"},
        {{"--brightness", "101"}, "--brightness takes a whole number from -100 to 100, not \"101\""},
        {{"--tint", "-101"}, "--tint takes a whole number from -100 to 100"},
        {{"--log-level", "4"}, "--log-level takes a whole number from 0 to 3"},
        {{"--capture", "shot.jpg"},
         "--capture writes a BMP or PNG file: give a name ending in .bmp or .png, not \"shot.jpg\""},
        {{"--reference", "r.png"}, "--reference writes a BMP file: give a name ending in .bmp, not \"r.png\""},
        {{"--matrix", "610"}, "--matrix takes 601|709|2020, not \"610\""},
        {{"--range", "tv"}, "--range takes limited|full, not \"tv\""},
        {{"--chroma-location", "Left"}, "--chroma-location takes left|center|topleft, not \"Left\""},
        {{"--transfer", "hlg"}, "--transfer takes sdr|pq, not \"hlg\""},
        {{"--hdr10-metadata", "1,2,3,4,5,6,7,8,1000,1,0"}, "--hdr10-metadata takes twelve whole numbers"},
        {{"--hdr10-metadata", "50001,2,3,4,5,6,7,8,1000,1,0,0"}, "--hdr10-metadata takes twelve whole numbers"},
        {{"--hdr10-metadata", "1,2,3,4,5,6,7,8,1000,1,0,0,"}, "--hdr10-metadata takes twelve whole numbers"},
        {{"--hdr10-metadata", "1,2,3,4,5,6,7,8,1000,-1,0,0"}, "--hdr10-metadata takes twelve whole numbers"},
        {{"--duration", "0"}, "--duration takes a number of seconds above 0, not \"0\""},
        {{"--duration", "12s"}, "--duration takes a number of seconds above 0"},
        {{"--input", ""}, "--input needs a file name"},
        {{"--frames"}, "--frames needs a value"},
        {{"--speed", "2"}, "unknown option --speed (--help lists them)"},
        {{"movie.y4m"}, "unknown option movie.y4m"},
        {{"--input", "a.y4m", "--reference", "r.bmp"}, "--reference is the built-in pattern's own picture"},
    };
    for (const BadCase& c : cases) {
        PlayerOptions options;
        // 42 lies outside the 1 to 6 that --mode takes, so neither a default nor a parsed value
        // could be mistaken for it.
        options.mode = 42;
        std::string error;
        EXPECT_FALSE(OptionParser::Parse(c.arguments, &options, &error)) << c.arguments[0];
        // Position 0 means the message starts with the reason; a match further in would fail.
        EXPECT_EQ(error.find(c.reason), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(options.mode, 42) << "nothing is stored on a refusal";
    }
}

}  // namespace
}  // namespace OrvaDemo
