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
// write-back makes the exit code 1. An argument it cannot take is refused
// before the start, with the reason and the usage text (exit code 2); --help
// prints the usage.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "config/ini_file.h"
#include "config/rom_list.h"
#include "config/settings_store.h"
#include "cpu/cpu.h"
#include "host/headless_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/scheduler.h"
#include "recorders/avi_recorder.h"
#include "recorders/new_file.h"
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
    bool help = false;
};

// More frames than this are a mistake: it is over five hours of the machine.
constexpr unsigned long long MaxFrames = 1000000;
// The limit the program's own settings reads take.
constexpr size_t MaxSettingsBytes = SettingsFileLimit;

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: ostra-headless [--rom FILE] [--ini FILE] [--disk FILE] [--frames N]\n"
                 "                      [--dump ADDR:LEN:FILE]... [--screenshot FILE.png]\n"
                 "                      [--shot bmp|gif] [--avi FILE.avi] [--wav stereo|mono] [--ym wait|now]\n"
                 "  N: 0 to 1000000 frames (50 when not given)\n"
                 "  ADDR: 0 to 0xFFFFFF, LEN: 1 to 0x1000000 bytes (decimal, 0x hexadecimal or 0 octal)\n"
                 "  --ini FILE: a regular file of at most 1 MB\n");
}

// The whole text as a number from 0 to max, in base 0 (decimal, "0x"
// hexadecimal, "0" octal) or 10: no sign, no blanks, nothing after it.
bool ParseNumber(const std::string& text, int base, unsigned long long max, unsigned long long& value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    if (errno == ERANGE || *end != '\0' || parsed > max) return false;
    value = parsed;
    return true;
}

// Empty when the text is ADDR:LEN:FILE, else what is wrong with it.
std::string ParseDump(const std::string& text, Dump& dump) {
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos || b + 1 >= text.size()) return "--dump takes ADDR:LEN:FILE, not " + text;
    unsigned long long address = 0, length = 0;
    if (!ParseNumber(text.substr(0, a), 0, 0xFFFFFF, address))
        return "--dump " + text + ": the address is not a number from 0 to 0xFFFFFF";
    if (!ParseNumber(text.substr(a + 1, b - a - 1), 0, 0x1000000, length) || length == 0)
        return "--dump " + text + ": the length is not a number from 1 to 0x1000000";
    dump = {static_cast<uint32_t>(address), static_cast<uint32_t>(length), text.substr(b + 1)};
    return {};
}

// Empty when the options are good, else what is wrong with them.
std::string ParseOptions(int argc, char** argv, Options& o) {
    static const char* const known[] = {"--rom",  "--ini", "--disk", "--frames", "--screenshot",
                                        "--shot", "--avi", "--wav",  "--ym",     "--dump"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            o.help = true;
            return {};
        }
        if (std::find(std::begin(known), std::end(known), arg) == std::end(known)) return "unknown option " + arg;
        if (i + 1 >= argc) return arg + " needs a value";
        const std::string value = argv[++i];
        if (arg == "--rom") {
            o.rom = value;
        } else if (arg == "--ini") {
            o.ini = value;
        } else if (arg == "--disk") {
            o.disk = value;
        } else if (arg == "--frames") {
            unsigned long long frames = 0;
            if (!ParseNumber(value, 10, MaxFrames, frames))
                return "--frames " + value + ": not a number from 0 to " + std::to_string(MaxFrames);
            o.frames = static_cast<long>(frames);
        } else if (arg == "--screenshot") {
            o.screenshot = value;
        } else if (arg == "--shot") {
            if (value != "bmp" && value != "gif") return "--shot takes bmp or gif, not " + value;
            o.shot = value;
        } else if (arg == "--avi") {
            o.avi = value;
        } else if (arg == "--wav") {
            if (value != "stereo" && value != "mono") return "--wav takes stereo or mono, not " + value;
            o.wav = value;
        } else if (arg == "--ym") {
            if (value != "wait" && value != "now") return "--ym takes wait or now, not " + value;
            o.ym = value;
        } else {
            Dump d;
            const std::string wrong = ParseDump(value, d);
            if (!wrong.empty()) return wrong;
            o.dumps.push_back(d);
        }
    }
    if (!o.wav.empty() && !o.ym.empty()) return "--wav and --ym: one sound recording at a time";
    return {};
}

// The settings file of --ini, read whole; false with the reason when it does
// not open, is no regular file or is larger than MaxSettingsBytes.
bool ReadSettings(const std::string& path, std::string& text, std::string& reason) {
    if (AtomicFile::Read(path, text, MaxSettingsBytes)) return true;
    const int error = errno;
    // What is there but is no regular file is refused as missing.
    struct stat st {};
    reason = error == EFBIG                                      ? "larger than 1 MB"
             : error == ENOENT && ::stat(path.c_str(), &st) == 0 ? "not a regular file"
                                                                 : std::strerror(error);
    return false;
}

// The emulated memory as the processor reads it, in ST byte order. False,
// with errno telling why, when the file cannot be written.
bool WriteDump(const Dump& d) {
    std::FILE* f = std::fopen(d.file.c_str(), "wb");
    if (f == nullptr) return false;
    int error = 0;
    for (uint32_t i = 0; i < d.length && error == 0; ++i) {
        const uint32_t a = (d.address + i) & 0xFFFFFF;
        const uint32_t word = Cpu::DebugReadWord(a & ~1u);
        const int byte = static_cast<int>((a & 1) ? word & 0xFF : word >> 8);
        if (std::fputc(byte, f) == EOF) error = errno;
    }
    if (std::fclose(f) != 0 && error == 0) error = errno;
    errno = error;
    return error == 0;
}

void CannotWrite(const char* what, const char* path, const std::string& reason) {
    std::fprintf(stderr, "ostra-headless: cannot %s %s: %s\n", what, path, reason.c_str());
}

void CannotWrite(const char* what, const char* path, int error) {
    CannotWrite(what, path, FailureReason(error, "no reason given"));
}

// The last frame drawn, output line k at 2 k pitch of the display, as RGB
// with each line twice. False, with errno telling why, when there is no frame
// or the file cannot be written.
bool WriteScreenshot(const std::string& path) {
    int32_t pitch = 0;
    const uint8_t* surface = Display3D::LockForReading(&pitch);
    if (surface == nullptr) {
        errno = ENODATA;
        return false;
    }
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
    const std::string wrong = ParseOptions(argc, argv, o);
    if (!wrong.empty()) {
        std::fprintf(stderr, "ostra-headless: %s\n", wrong.c_str());
        Usage(stderr);
        return 2;
    }
    if (o.help) {
        Usage(stdout);
        return 0;
    }

    // The settings file: --ini as given, with the TOS image of --rom as the
    // only active one, --disk in drive A and no full-screen question.
    IniFile ini;
    if (!o.ini.empty()) {
        std::string text, reason;
        if (!ReadSettings(o.ini, text, reason)) {
            std::fprintf(stderr, "ostra-headless: cannot read %s: %s\n", o.ini.c_str(), reason.c_str());
            return 1;
        }
        ini.Parse(text);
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
        // The recorders keep the reason of the step that failed.
        if (!o.avi.empty() && !g_aviRecorder.Start(o.avi.c_str(), 50)) {
            CannotWrite("create", o.avi.c_str(), g_aviRecorder.FailureReason());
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
                CannotWrite("write", d.file.c_str(), errno);
                exitCode = 1;
            }
        }
        if (!o.screenshot.empty() && !WriteScreenshot(o.screenshot)) {
            CannotWrite("write", o.screenshot.c_str(), errno);
            exitCode = 1;
        }
        if (!o.shot.empty()) {
            char* path = nullptr;
            g_screenshot.Capture();
            if (g_screenshot.Save(&path, o.shot == "gif")) {
                std::printf("screenshot: %s\n", path);
            } else {
                CannotWrite("write", path, g_screenshot.saveErrno);
                exitCode = 1;
            }
        }
        if (g_aviRecorder.recording) {
            if (g_aviRecorder.Stop()) {
                std::printf("movie: %s\n", o.avi.c_str());
            } else {
                CannotWrite("write", o.avi.c_str(), g_aviRecorder.FailureReason());
                exitCode = 1;
            }
        }
        if (recorder != nullptr) {
            g_soundRecorder = nullptr;
            if (recorder->Finish()) {
                std::printf("sound: %s\n", recorder->fileName);
            } else if (recorder->recorderState != 0) {
                CannotWrite("write", recorder->fileName, recorder->writeFailure.error);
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
