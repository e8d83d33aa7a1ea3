// The demo host: a small video player over the module. Run with --help.
#include <cstdio>
#include <string>
#include <vector>

#include "demo/PlayerOptions.h"
#include "demo/PlayerSession.h"

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);  // keep our lines in order with the log on stderr
    std::vector<std::string> arguments(argv + 1, argv + argc);
    OrvaDemo::PlayerOptions options;
    std::string error;
    if (!OrvaDemo::OptionParser::Parse(arguments, &options, &error)) {
        fprintf(stderr, "demo: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        printf("%s", OrvaDemo::OptionParser::Usage());
        return 0;
    }
    OrvaDemo::PlayerSession session(options);
    return session.Run();
}
