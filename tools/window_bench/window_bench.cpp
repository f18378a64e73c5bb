// window-bench: the frame rate of the program in its SDL window. It starts
// the machine as "ostra -autorun FILE" does, runs --frames frames in the
// window (pumping its events every turn, as the program does) and prints the
// frames run, the host seconds and the frames per second. FullSpeed=1 in the
// settings file keeps the sound output from pacing the frames.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sdl_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/scheduler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window-bench SETTINGS.ini FRAMES  (the settings file in the working folder)\n");
        return 2;
    }
    const long frames = std::strtol(argv[2], nullptr, 10);
    std::string commandLine = std::string("-autorun ") + argv[1];
    GlobalObjects::Construct();
    int exitCode = 0;
    {
        SdlHost host;
        if (std::optional<int> failed = App::Startup(&host, commandLine.data())) {
            std::fprintf(stderr, "window-bench: start-up failed\n");
            exitCode = 1;
        } else {
            const uint32_t first = static_cast<uint32_t>(g_frameNumber);
            auto run = [&] { return static_cast<long>(static_cast<uint32_t>(g_frameNumber) - first); };
            const auto start = std::chrono::steady_clock::now();
            for (long turn = 0; run() < frames && turn < 4 * frames + 1000; ++turn)
                if (!App::RunTurn()) break;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            App::Exit();
            std::printf("frames: %ld\nhost seconds: %.3f\nframes per second: %.1f\n", run(), seconds,
                        seconds > 0 ? run() / seconds : 0.0);
        }
    }
    GlobalObjects::Destroy();
    return exitCode;
}
