// The demo host: a small video player over the module. Run with --help.
#include <cstdio>
#include <string>
#include <vector>

#include "demo/PlayerOptions.h"
#include "demo/PlayerSession.h"
#include "demo/Say.h"

int main(int argc, char** argv) {
    // Buffered, each line flushed as a whole (Say): in order with the log on
    // stderr, and a console gets whole lines.
    setvbuf(stdout, nullptr, _IOFBF, 1 << 12);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    OrvaDemo::PlayerOptions options;
    std::string error;
    if (!OrvaDemo::OptionParser::Parse(arguments, &options, &error)) {
        fprintf(stderr, "demo: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        OrvaDemo::Say("%s", OrvaDemo::OptionParser::Usage());
        return 0;
    }
    OrvaDemo::PlayerSession session(options);
    return session.Run();
}
