// ostra-headless: runs the machine without a window. It starts the machine
// as the program does under "-autorun", with settings made from --ini and
// --rom, runs --frames frames with the headless host, dumps emulated memory
// and prints the frames run, the emulated and host seconds and the speed as a
// multiple of real time. --screenshot writes the last frame drawn as a PNG
// picture of 800 x 600 (its 300 lines doubled). The recorders can watch the
// run: --shot bmp|gif saves the last frame as the emulator's screenshot
// ("shot/NAME_NNN.ext"), --avi FILE records the run as a movie, --wav
// stereo|mono and --ym wait|now record its sound ("Sound/song_NNN.ext");
// each file written is printed. A disk in drive A that does not load, or
// cannot be written back at the end, is told on standard error; a failed
// write-back makes the exit code 1.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "config/ini_file.h"
#include "config/rom_list.h"
#include "cpu/cpu.h"
#include "host/headless_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/scheduler.h"
#include "recorders/avi_recorder.h"
#include "recorders/screenshot.h"
#include "recorders/sound_recorder.h"
#include "tools/ostra_headless/png_writer.h"
#include "video/display.h"
#include "video/frame_renderer.h"

namespace {

struct Dump {
    uint32_t address;
    uint32_t length;
    std::string file;
};

struct Options {
    std::string rom;
    std::string ini;
    std::string disk;
    long frames = 50;
    std::vector<Dump> dumps;
    std::string screenshot;
    std::string shot;  // "bmp" or "gif"
    std::string avi;
    std::string wav;  // "stereo" or "mono"
    std::string ym;   // "wait" or "now"
};

void Usage() {
    std::fprintf(stderr,
                 "usage: ostra-headless [--rom FILE] [--ini FILE] [--disk FILE] [--frames N]\n"
                 "                      [--dump ADDR:LEN:FILE]... [--screenshot FILE.png]\n"
                 "                      [--shot bmp|gif] [--avi FILE.avi] [--wav stereo|mono] [--ym wait|now]\n");
}

bool ParseDump(const std::string& text, Dump& dump) {
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos || b + 1 >= text.size()) return false;
    // The parsed texts outlive the end pointers into them.
    const std::string addressText = text.substr(0, a);
    const std::string lengthText = text.substr(a + 1, b - a - 1);
    char* end = nullptr;
    const unsigned long address = std::strtoul(addressText.c_str(), &end, 0);
    if (*end != '\0' || address > 0xFFFFFF) return false;
    const unsigned long length = std::strtoul(lengthText.c_str(), &end, 0);
    if (*end != '\0' || length == 0 || length > 0x1000000) return false;
    dump = {static_cast<uint32_t>(address), static_cast<uint32_t>(length), text.substr(b + 1)};
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--rom") {
            o.rom = value;
        } else if (arg == "--ini") {
            o.ini = value;
        } else if (arg == "--disk") {
            o.disk = value;
        } else if (arg == "--frames") {
            char* end = nullptr;
            o.frames = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || o.frames < 0) return false;
        } else if (arg == "--screenshot") {
            o.screenshot = value;
        } else if (arg == "--shot" && (value == "bmp" || value == "gif")) {
            o.shot = value;
        } else if (arg == "--avi") {
            o.avi = value;
        } else if (arg == "--wav" && (value == "stereo" || value == "mono")) {
            o.wav = value;
        } else if (arg == "--ym" && (value == "wait" || value == "now")) {
            o.ym = value;
        } else if (arg == "--dump") {
            Dump d;
            if (!ParseDump(value, d)) return false;
            o.dumps.push_back(d);
        } else {
            return false;
        }
    }
    return o.wav.empty() || o.ym.empty();  // one sound recording at a time
}

std::string ReadFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The emulated memory as the processor reads it, in ST byte order.
bool WriteDump(const Dump& d) {
    std::FILE* f = std::fopen(d.file.c_str(), "wb");
    if (f == nullptr) return false;
    for (uint32_t i = 0; i < d.length; ++i) {
        const uint32_t a = (d.address + i) & 0xFFFFFF;
        const uint32_t word = Cpu::DebugReadWord(a & ~1u);
        const int byte = static_cast<int>((a & 1) ? word & 0xFF : word >> 8);
        std::fputc(byte, f);
    }
    return std::fclose(f) == 0;
}

// The last frame drawn, output line k at 2 k pitch of the display, as RGB
// with each line twice.
bool WriteScreenshot(const std::string& path) {
    int32_t pitch = 0;
    const uint8_t* surface = Display3D::LockForReading(&pitch);
    if (surface == nullptr) return false;
    constexpr int Width = DisplayWidth, Height = 2 * OutputLines;
    std::vector<uint8_t> rgb(static_cast<size_t>(Width) * Height * 3);
    for (int k = 0; k < OutputLines; ++k) {
        const uint8_t* row = surface + static_cast<ptrdiff_t>(2) * k * pitch;
        uint8_t* out = &rgb[static_cast<size_t>(2 * k) * Width * 3];
        for (int x = 0; x < Width; ++x) {
            uint16_t p;
            std::memcpy(&p, row + 2 * x, sizeof p);
            const unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            out[3 * x] = static_cast<uint8_t>((r << 3) | (r >> 2));
            out[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            out[3 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        }
        std::memcpy(out + Width * 3, out, Width * 3);
    }
    Display3D::Unlock();
    return WritePng(path, Width, Height, rgb);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        Usage();
        return 2;
    }

    // The settings file: --ini as given, with the TOS image of --rom as the
    // only active one, --disk in drive A and no full-screen question.
    IniFile ini;
    if (!o.ini.empty()) {
        bool ok = false;
        ini.Parse(ReadFile(o.ini, ok));
        if (!ok) {
            std::fprintf(stderr, "ostra-headless: cannot read %s\n", o.ini.c_str());
            return 1;
        }
    }
    if (!o.rom.empty()) {
        ini.DeleteSection("ROMS");
        ini.Set("ROMS", "Count", "1");
        ini.Set("ROMS", "ROM0", std::filesystem::absolute(o.rom).string());
        ini.Set("ROMS", "Active0", "1");
    }
    if (!o.disk.empty()) ini.Set("Disks", "DriveA", std::filesystem::absolute(o.disk).string());
    if (!ini.Get("Graphics", "bAskFullscreen")) ini.Set("Graphics", "bAskFullscreen", "0");
    // "-autorun" names a file in the working directory.
    const std::string settingsName = "ostra-headless-" + std::to_string(::getpid()) + ".ini";
    // Written whole or not at all: a settings file cut short by a full disk
    // would start a machine without its TOS or its disk.
    if (!AtomicFile::Write(settingsName, ini.Serialize())) {
        std::fprintf(stderr, "ostra-headless: cannot write %s: %s\n", settingsName.c_str(), std::strerror(errno));
        return 1;
    }

    GlobalObjects::Construct();
    HeadlessHost host;
    // The pictures are read from the back buffer itself (--screenshot).
    host.display.keepPresentedPicture = false;
    std::string commandLine = "-autorun " + settingsName;
    int exitCode = 0;
    if (std::optional<int> failed = App::Startup(&host, commandLine.data())) {
        std::fprintf(stderr, "ostra-headless: start-up failed\n");
        exitCode = *failed != 0 ? *failed : 1;
    } else {
        if (!g_tosLoaded) {
            const int tos = g_romList.FirstActive(0);
            const char* listed = tos >= 0 ? g_romList.PathById(tos) : nullptr;
            const std::string path = !o.rom.empty() ? o.rom : listed != nullptr ? listed : "OstraDefault.ROM";
            std::fprintf(stderr, "ostra-headless: the TOS image %s did not load; the machine has no operating system\n",
                         path.c_str());
        }
        const uint32_t firstFrame = static_cast<uint32_t>(g_frameNumber);
        auto frames = [&] { return static_cast<long>(static_cast<uint32_t>(g_frameNumber) - firstFrame); };
        // A processor that halts at every reset never finishes a frame.
        const long turnLimit = 4 * o.frames + 1000;
        if (!o.avi.empty() && !g_aviRecorder.Start(o.avi.c_str(), 50)) {
            std::fprintf(stderr, "ostra-headless: cannot create %s\n", o.avi.c_str());
            exitCode = 1;
        }
        SoundRecorder* recorder = nullptr;
        if (!o.wav.empty()) recorder = new SoundRecorder(nullptr, o.wav == "stereo", false);
        if (!o.ym.empty()) recorder = new SoundRecorder(&g_ym, true, o.ym == "wait");
        g_soundRecorder = recorder;
        const auto start = std::chrono::steady_clock::now();
        for (long turn = 0; frames() < o.frames && turn < turnLimit; ++turn)
            if (!App::RunTurn()) break;
        const double hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double emulatedSeconds = double(frames()) * CyclesPerFrame / CpuClockHz;
        for (const Dump& d : o.dumps) {
            if (!WriteDump(d)) {
                std::fprintf(stderr, "ostra-headless: cannot write %s\n", d.file.c_str());
                exitCode = 1;
            }
        }
        if (!o.screenshot.empty() && !WriteScreenshot(o.screenshot)) {
            std::fprintf(stderr, "ostra-headless: cannot write %s\n", o.screenshot.c_str());
            exitCode = 1;
        }
        if (!o.shot.empty()) {
            char* path = nullptr;
            g_screenshot.Capture();
            if (g_screenshot.Save(&path, o.shot == "gif")) {
                std::printf("screenshot: %s\n", path);
            } else {
                std::fprintf(stderr, "ostra-headless: cannot write %s\n", path);
                exitCode = 1;
            }
        }
        if (g_aviRecorder.recording) {
            if (g_aviRecorder.Stop()) {
                std::printf("movie: %s\n", o.avi.c_str());
            } else {
                std::fprintf(stderr, "ostra-headless: cannot write %s\n", o.avi.c_str());
                exitCode = 1;
            }
        }
        if (recorder != nullptr) {
            g_soundRecorder = nullptr;
            if (recorder->Finish()) {
                std::printf("sound: %s\n", recorder->fileName);
            } else if (recorder->recorderState != 0) {
                std::fprintf(stderr, "ostra-headless: cannot write %s\n", recorder->fileName);
                exitCode = 1;
            } else {
                std::printf("sound: the chip stayed silent, nothing recorded\n");
            }
            delete recorder;
        }
        // A disk that could not be written back has been told on standard error.
        if (App::Exit() != 0) exitCode = 1;
        std::printf("frames: %ld\n", frames());
        std::printf("emulated seconds: %.3f\n", emulatedSeconds);
        std::printf("host seconds: %.3f\n", hostSeconds);
        std::printf("speed: %.1f x real time\n", hostSeconds > 0 ? emulatedSeconds / hostSeconds : 0.0);
        if (frames() < o.frames) exitCode = 1;
    }
    GlobalObjects::Destroy();
    std::remove(settingsName.c_str());
    return exitCode;
}
