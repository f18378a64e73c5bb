// Program entry of the ostra executable: builds the global objects, runs the
// machine in an SDL window, and destroys the global objects again.
#include <string>

#include "host/sdl_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "ui/views/menu_view.h"

int main(int argc, char** argv) {
    // The entry takes the command line as one text after the program's name.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    GlobalObjects::Construct();
    MenuView::Install();
    int exitCode = 0;
    {
        SdlHost host;
        exitCode = WinMain(&host, line.data());
    }
    GlobalObjects::Destroy();
    return exitCode;
}
