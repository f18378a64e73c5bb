// frame-hashes: starts the machine as ostra-headless does, with the TOS image
// of --rom, the machine type of --machine (0 ST, 1 STE) and the output set-up
// of --mode (line modes 0-3, or "texture"), runs --frames frames and prints,
// after every frame, its number and a 64-bit FNV-1a hash of the surface the
// renderer draws into (all 600 rows from the lock, padding included).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/ini_file.h"
#include "host/headless_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/scheduler.h"
#include "video/display.h"

namespace {

uint64_t HashSurface() {
    int32_t pitch = 0;
    const uint8_t* surface = Display3D::LockForReading(&pitch);
    if (surface == nullptr) return 0;
    const size_t bytes = static_cast<size_t>(DisplayHeight - 1) * static_cast<size_t>(pitch) + 2 * DisplayWidth;
    uint64_t h = 0xCBF29CE484222325u;
    for (size_t i = 0; i < bytes; ++i) h = (h ^ surface[i]) * 0x100000001B3u;
    Display3D::Unlock();
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rom, mode = "0", machine = "0";
    long frameCount = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--rom") {
            rom = value;
        } else if (arg == "--frames") {
            frameCount = std::atol(value.c_str());
        } else if (arg == "--mode") {
            mode = value;
        } else if (arg == "--machine") {
            machine = value;
        } else {
            std::fprintf(stderr, "usage: frame-hashes --rom FILE [--frames N] [--machine 0|1] [--mode 0-3|texture]\n");
            return 2;
        }
    }
    IniFile ini;
    ini.Set("ROMS", "Count", "1");
    ini.Set("ROMS", "ROM0", std::filesystem::absolute(rom).string());
    ini.Set("ROMS", "Active0", "1");
    ini.Set("Graphics", "bAskFullscreen", "0");
    ini.Set("Machine", "Machine", machine);
    ini.Set("Machine", "bUseTexture", mode == "texture" ? "1" : "0");
    ini.Set("Machine", "g_softwareMode", mode == "texture" ? "0" : mode);
    const std::string settingsName = "frame-hashes-" + std::to_string(::getpid()) + ".ini";
    {
        std::ofstream out(settingsName, std::ios::binary);
        out << ini.Serialize();
    }
    GlobalObjects::Construct();
    int exitCode = 0;
    {
        HeadlessHost host;
        std::string commandLine = "-autorun " + settingsName;
        if (App::Startup(&host, commandLine.data())) {
            std::fprintf(stderr, "frame-hashes: start-up failed\n");
            exitCode = 1;
        } else {
            uint32_t last = static_cast<uint32_t>(g_frameNumber);
            long frames = 0;
            for (long turn = 0; frames < frameCount && turn < 4 * frameCount + 1000; ++turn) {
                if (!App::RunTurn()) break;
                if (static_cast<uint32_t>(g_frameNumber) != last) {
                    if (static_cast<uint32_t>(g_frameNumber) - last != 1)
                        std::fprintf(stderr, "frame-hashes: frames drawn in one turn, some not hashed\n");
                    last = static_cast<uint32_t>(g_frameNumber);
                    ++frames;
                    std::printf("%ld %016llx\n", frames, static_cast<unsigned long long>(HashSurface()));
                }
            }
            App::Exit();
            if (frames < frameCount) exitCode = 1;
        }
    }
    GlobalObjects::Destroy();
    std::remove(settingsName.c_str());
    return exitCode;
}
