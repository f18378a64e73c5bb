// frame-hashes: starts the machine as ostra-headless does, with the TOS image
// of --rom, the machine type of --machine (0 ST, 1 STE) and the output set-up
// of --mode (line modes 0-3, or "texture"), runs --frames frames and prints,
// after every frame, its number and a 64-bit FNV-1a hash of the surface the
// renderer draws into (all 600 rows from the lock, padding included). The
// settings reach the machine as those of ostra-headless do, through a sealed
// file of no name (tools/tool_settings): nothing of them is left in the
// working folder, and nobody else can change them there. An argument it
// cannot take, and --help, print the usage (exit code 2); a --rom that does
// not load or is no TOS image is told, and it and fewer frames run than asked
// make the exit code 1.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/ini_file.h"
#include "config/rom_list.h"
#include "files/shown.h"
#include "host/headless_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/scheduler.h"
#include "tools/tool_settings/tool_settings.h"
#include "video/display.h"

namespace {

struct Options {
    std::string rom;
    std::string romPath;  // the full path of --rom, as the settings give it
    long frames = 100;
    std::string machine = "0";
    std::string mode = "0";
    bool help = false;
};

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: frame-hashes --rom FILE [--frames N] [--machine 0|1] [--mode 0-3|texture]\n"
                 "  N: 0 to 1000000 frames (100 when not given)\n"
                 "  --machine: 0 the ST, 1 the STE; --mode: line modes 0 to 3, or texture (0 when not given)\n"
                 "  prints \"N HASH\" after frame N, the hash of the surface drawn into\n"
                 "  exit code: 0 when every frame ran; 1 when the TOS image did not load or fewer\n"
                 "             frames ran; 2 when an argument is refused, and after --help\n");
}

// Empty when the options are good, else what is wrong with them.
std::string ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            o.help = true;
            return {};
        }
        if (arg != "--rom" && arg != "--frames" && arg != "--machine" && arg != "--mode")
            return "unknown option " + arg;
        if (i + 1 >= argc) return arg + " needs a value";
        const std::string value = argv[++i];
        if (arg == "--rom") {
            o.rom = value;
        } else if (arg == "--frames") {
            if (std::string why = ToolSettings::ParseFrames(value, o.frames); !why.empty()) return why;
        } else if (arg == "--machine") {
            if (value != "0" && value != "1") return "--machine takes 0 or 1, not " + value;
            o.machine = value;
        } else {
            if (value != "0" && value != "1" && value != "2" && value != "3" && value != "texture")
                return "--mode takes 0 to 3 or texture, not " + value;
            o.mode = value;
        }
    }
    if (o.rom.empty()) return "--rom FILE is needed";
    return ToolSettings::CheckPath("--rom", o.rom, RomPathCapacity, o.romPath);
}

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
    Options o;
    const std::string wrong = ParseOptions(argc, argv, o);
    if (o.help || !wrong.empty()) {
        if (!o.help) std::fprintf(stderr, "frame-hashes: %s\n", wrong.c_str());
        Usage(o.help ? stdout : stderr);
        return 2;
    }
    // The hashes of a machine without its TOS would compare like any others.
    const std::string problem = ToolSettings::TosImageProblem(o.romPath);
    if (!problem.empty()) {
        std::fprintf(stderr, "frame-hashes: the TOS image %s did not load: %s\n", AtomicFile::Shown(o.rom).c_str(),
                     problem.c_str());
        return 1;
    }
    IniFile ini;
    ini.Set("ROMS", "Count", "1");
    ini.Set("ROMS", "ROM0", o.romPath);
    ini.Set("ROMS", "Active0", "1");
    ini.Set("Graphics", "bAskFullscreen", "0");
    ini.Set("Machine", "Machine", o.machine);
    ini.Set("Machine", "bUseTexture", o.mode == "texture" ? "1" : "0");
    ini.Set("Machine", "g_softwareMode", o.mode == "texture" ? "0" : o.mode);
    const int settings = ToolSettings::WriteSettings(ini.Serialize(), "frame-hashes settings");
    if (settings < 0) {
        std::fprintf(stderr, "frame-hashes: cannot write the settings: %s\n", std::strerror(errno));
        return 1;
    }
    GlobalObjects::Construct();
    int exitCode = 0;
    {
        HeadlessHost host;
        std::string commandLine = ToolSettings::AutorunCommandLine(settings);
        if (App::Startup(&host, commandLine.data())) {
            std::fprintf(stderr, "frame-hashes: start-up failed\n");
            exitCode = 1;
        } else if (!g_tosLoaded) {
            // The start has told why.
            std::fprintf(stderr, "frame-hashes: the machine is not run: %s did not load\n",
                         AtomicFile::Shown(o.rom).c_str());
            App::Exit();
            exitCode = 1;
        } else {
            uint32_t last = static_cast<uint32_t>(g_frameNumber);
            long frames = 0;
            for (long turn = 0; frames < o.frames && turn < 4 * o.frames + 1000; ++turn) {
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
            if (frames < o.frames) exitCode = 1;
        }
    }
    GlobalObjects::Destroy();
    ::close(settings);
    return exitCode;
}
