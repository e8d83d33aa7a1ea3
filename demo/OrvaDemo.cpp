// The demo host: a small video player over the module. Run with --help.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo/PlayerOptions.h"
#include "demo/PlayerSession.h"
#include "demo/Say.h"
#include "demo/WideText.h"

// Wide arguments: a file name outside the ANSI code page arrives intact.
int wmain(int argc, wchar_t** argv) {
    // UTF-8 text with plain "\n" line ends, whatever reads it.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    // Buffered, each line flushed as a whole (Say): in order with the log on
    // stderr, and a console gets whole lines.
    setvbuf(stdout, nullptr, _IOFBF, 1 << 12);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(OrvaDemo::WideText::ToUtf8(argv[i]));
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
    const int status = session.Run();
    // Run has released every module object and said its verdict. What is
    // left (the window, Wine's and the GPU driver's process teardown) takes
    // about two seconds under Wine and would only keep the viewer waiting.
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
