// Program entry of the ostra executable: builds the global objects, runs the
// machine with the headless host until a window-system host exists, and
// destroys the global objects again.
#include <cstdio>
#include <string>

#include "host/headless_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"

int main(int argc, char** argv) {
    // The entry takes the command line as one text after the program's name.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    // Without a window there is no menu to drive the machine from, so only a
    // settings file given with -autorun can start it.
    if (line.find("-autorun") == std::string::npos) {
        std::fprintf(stderr,
                     "ostra: this build has no window yet, so the menu cannot be shown.\n"
                     "Run a settings file at once with: ostra -autorun FILE.ini\n");
        return 1;
    }
    GlobalObjects::Construct();
    int exitCode = 0;
    {
        HeadlessHost host;
        exitCode = WinMain(&host, line.data());
    }
    GlobalObjects::Destroy();
    return exitCode;
}
