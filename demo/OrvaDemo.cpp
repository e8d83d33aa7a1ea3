// The demo host: plays a generated video through the module in a window.
//   OrvaDemo [--frames N] [--size WxH] [--hdr10] [--capture file.bmp]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/DemoSession.h"

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);  // keep our lines in order with the log on stderr
    OrvaDemo::DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!strcmp(arg, "--frames") && hasValue) {
            options.frames = atoi(argv[++i]);
        } else if (!strcmp(arg, "--size") && hasValue) {
            if (sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) {
                fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
                return 2;
            }
        } else if (!strcmp(arg, "--hdr10")) {
            options.hdr10 = true;
        } else if (!strcmp(arg, "--capture") && hasValue) {
            std::string path = argv[++i];
            options.capturePath.assign(path.begin(), path.end());
        } else {
            fprintf(stderr, "usage: OrvaDemo [--frames N] [--size WxH] [--hdr10] [--capture file.bmp]\n");
            return 2;
        }
    }
    if (options.frames < 1 || options.width < 1 || options.height < 1) {
        fprintf(stderr, "frames and size must be positive\n");
        return 2;
    }
    OrvaDemo::DemoSession session(options);
    return session.Run();
}
