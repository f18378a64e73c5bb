// ostra-headless: runs the machine without a window. It starts the machine
// as the program does under "-autorun", with settings made from --ini and
// --rom, runs --frames frames with the headless host, dumps emulated memory
// and prints the frames run, the emulated and host seconds and the speed as a
// multiple of real time. --screenshot writes the last frame drawn as a PNG
// picture of 800 x 600 (its 300 lines doubled). The recorders can watch the
// run: --shot bmp|gif saves the last frame as the emulator's screenshot
// ("shot/NAME_NNN.ext"), --avi FILE records the run as a movie, --wav
// stereo|mono and --ym wait|now record its sound ("Sound/song_NNN.ext");
// each file written is printed. A dump and the PNG picture are made whole in
// memory and then replace their file, so one that fails leaves the old file
// or none (a file marked read-only, or one this user may not write, is not
// replaced); a device or a FIFO is written straight, and not at all when its
// name leads to another file by the time it is opened, nor when it is
// another user's FIFO in a folder others may write. The settings go to the
// machine through a file of no name, in memory, that the machine opens as
// /proc/self/fd/N (tools/tool_settings): no other user can put a file in its
// place or read it, and nothing of it is left in the working folder,
// whatever ends the tool.
// SIGTERM, SIGINT and SIGHUP end the run as the end of its frames does: the
// frames stop, the outputs are finished, the disk is written back, and the
// exit code is 1 with the signal named on standard error. Every other signal
// that ends programs (SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2) ends the
// tool at once, by its default action. A signal that was ignored when the
// tool started stays ignored. A machine that cannot be built as asked (a
// --rom that does not load or is no TOS image, a --disk that does not go into
// drive A, a TOS image the settings or the working folder give that is there
// but not used, another user's in a folder anyone may write) is not run; that,
// settings that cannot be made, a file that cannot be written and a disk that
// cannot be written back at the end make the exit code 1, with the reason on
// standard error. An argument it cannot take, also a path the settings text
// would not give back as it is, is refused before the start, with the reason
// and the usage text (exit code 2); --help prints the usage.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_file.h"
#include "files/shown.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "cpu/cpu.h"
#include "floppy/floppy_drive.h"
#include "host/headless_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/scheduler.h"
#include "recorders/avi_recorder.h"
#include "recorders/new_file.h"
#include "recorders/screenshot.h"
#include "recorders/sound_recorder.h"
#include "tools/ostra_headless/png_writer.h"
#include "tools/tool_settings/tool_settings.h"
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
    std::string romPath;  // the full paths of --rom and --disk, as the settings give them
    std::string diskPath;
    long frames = 50;
    std::vector<Dump> dumps;
    std::string screenshot;
    std::string shot;  // "bmp" or "gif"
    std::string avi;
    std::string wav;  // "stereo" or "mono"
    std::string ym;   // "wait" or "now"
    bool help = false;
};

// The limit the program's own settings reads take.
constexpr size_t MaxSettingsBytes = SettingsFileLimit;

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: ostra-headless [--rom FILE] [--ini FILE] [--disk FILE] [--frames N]\n"
                 "                      [--dump ADDR:LEN:FILE]... [--screenshot FILE.png]\n"
                 "                      [--shot bmp|gif] [--avi FILE.avi] [--wav stereo|mono] [--ym wait|now]\n"
                 "  N: 0 to 1000000 frames (50 when not given)\n"
                 "  ADDR: 0 to 0xFFFFFF, LEN: 1 to 0x1000000 bytes (decimal, 0x hexadecimal or 0 octal)\n"
                 "  --ini FILE: a regular file of at most 1 MB\n"
                 "  --rom, --disk FILE: no blank at either end and no line break; its full path\n"
                 "                      at most 255 (--rom) or 511 (--disk) characters\n"
                 "  exit code: 0 when the run went as asked; 1 when a file did not load or could not\n"
                 "             be written, or fewer frames ran; 2 when an argument is refused\n"
                 "  SIGTERM, SIGINT, SIGHUP: the run stops its frames and ends as after its last one\n"
                 "             (the outputs written, the disk written back); the exit code is then 1\n");
}

// Empty when the text is ADDR:LEN:FILE, else what is wrong with it.
std::string ParseDump(const std::string& text, Dump& dump) {
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    // The text holds a file name: shown escaped.
    const std::string shown = AtomicFile::Shown(text);
    if (b == std::string::npos || b + 1 >= text.size()) return "--dump takes ADDR:LEN:FILE, not " + shown;
    unsigned long long address = 0, length = 0;
    if (!ToolSettings::ParseNumber(text.substr(0, a), 0, 0xFFFFFF, address))
        return "--dump " + shown + ": the address is not a number from 0 to 0xFFFFFF";
    if (!ToolSettings::ParseNumber(text.substr(a + 1, b - a - 1), 0, 0x1000000, length) || length == 0)
        return "--dump " + shown + ": the length is not a number from 1 to 0x1000000";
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
            if (std::string why = ToolSettings::ParseFrames(value, o.frames); !why.empty()) return why;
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
    if (!o.rom.empty()) {
        const std::string wrong = ToolSettings::CheckPath("--rom", o.rom, RomPathCapacity, o.romPath);
        if (!wrong.empty()) return wrong;
    }
    if (!o.disk.empty()) {
        const std::string wrong = ToolSettings::CheckPath("--disk", o.disk, SettingsTextCapacity, o.diskPath);
        if (!wrong.empty()) return wrong;
    }
    return {};
}

// The settings file of --ini, read whole; false with the reason when it does
// not open, is no regular file or is larger than MaxSettingsBytes.
bool ReadSettings(const std::string& path, std::string& text, std::string& reason) {
    std::string why;
    if (AtomicFile::Read(path, text, MaxSettingsBytes, nullptr, &why)) return true;
    reason = errno == EFBIG ? "larger than 1 MB" : ToolSettings::NotOpened(why);
    return false;
}

// The first signal that ended the run (SIGTERM, SIGINT or SIGHUP); 0 while
// none has come.
volatile sig_atomic_t g_endedBy = 0;

constexpr int RunEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

const char* SignalName(int signal) { return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP"; }

// Only notes the signal: the frame loop stops at its next turn and the end
// runs as after the last frame. A later signal changes nothing but that,
// like the first, it breaks off a blocking call (the handler goes in without
// SA_RESTART): an output FIFO that no reader opens, say, fails at once
// instead of holding the end up for ever.
extern "C" void EndRunOnSignal(int signal) {
    if (g_endedBy == 0) g_endedBy = signal;
}

// SIGTERM, SIGINT and SIGHUP end the run (EndRunOnSignal). One ignored when
// the program started (a background job's SIGINT, SIGHUP under nohup) stays
// ignored. The other signals that end programs keep their default action:
// the settings have no name that would be left behind.
void CatchRunEndingSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    for (const int signal : RunEndingSignals) sigaddset(&mask, signal);
    for (const int signal : RunEndingSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction on {};
        on.sa_handler = EndRunOnSignal;
        on.sa_mask = mask;
        ::sigaction(signal, &on, nullptr);
    }
}

// Why a device or a FIFO output was not written when its name led to
// another file, or to a link, by the time it was opened.
constexpr const char* ChangedText = "the file changed: its name now leads to another file than the one checked";

// Whether two stat results are of one file.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// Writes an output file whole. A regular file, or a new one, is replaced, so
// that a failed write leaves the old file or none; anything else there (a
// device such as /dev/null, a FIFO, a pipe as /dev/stdout) is written
// straight, as the replace would put a file in its place. The name's links
// are followed as the replace follows them, never another user's link in a
// shared folder, and the file they end at is opened without following a link
// again. Empty when written, else why not.
std::string WriteOutput(const std::string& path, std::string_view bytes) {
    // The folder of the file the links end at is opened once, and the file
    // is judged and written there, whatever is renamed on the way meanwhile.
    AtomicFile::OpenFolder folder;
    std::string why;
    if (!folder.Open(path, why)) return why;
    const struct stat& st = folder.Judged();
    if (folder.There() && !S_ISREG(st.st_mode)) {
        // The links end at a link only where the system names an open file
        // that has no name by one (/dev/stdout of a pipe): that one is
        // followed, and the file it leads to is the one judged.
        struct stat at {};
        const bool nameless = folder.Look(folder.Name(), at) == 0 && S_ISLNK(at.st_mode);
        // Another user's FIFO in a shared folder may have a reader of his
        // waiting for what this user would write.
        if (AtomicFile::StraightRefusal(folder, st, why) != 0) return why;
        // Another file may take the name between the look and the open. No
        // O_TRUNC, which would cut a regular file put there before anything
        // could see it, and no link followed; then what was opened must be
        // the file judged, or nothing is written.
        const int fd = folder.OpenFile(folder.Name(), O_WRONLY | O_NOCTTY, 0, nameless);
        if (fd < 0) return errno == ELOOP || errno == ENOENT ? ChangedText : std::strerror(errno);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            return std::strerror(error);
        }
        if (!SameFile(opened, st)) {
            ::close(fd);
            return ChangedText;
        }
        int error = AtomicFile::WriteAll(fd, bytes) ? 0 : errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        return error == 0 ? "" : std::strerror(error);
    }
    if (AtomicFile::Write(folder, bytes, {}, nullptr, &why)) return {};
    return why;
}

// The emulated memory as the processor reads it, in ST byte order (at most
// 16 MB). Empty when written, else why not.
std::string WriteDump(const Dump& d) {
    std::string bytes(d.length, '\0');
    for (uint32_t i = 0; i < d.length; ++i) {
        const uint32_t a = (d.address + i) & 0xFFFFFF;
        const uint32_t word = Cpu::DebugReadWord(a & ~1u);
        bytes[i] = static_cast<char>((a & 1) ? word & 0xFF : word >> 8);
    }
    return WriteOutput(d.file, bytes);
}

void CannotWrite(const char* what, const char* path, const std::string& reason) {
    std::fprintf(stderr, "ostra-headless: cannot %s %s: %s\n", what, AtomicFile::Shown(path).c_str(), reason.c_str());
}

void CannotWrite(const char* what, const char* path, int error) {
    CannotWrite(what, path, FailureReason(error, "no reason given"));
}

// The last frame drawn, output line k at 2 k pitch of the display, as RGB
// with each line twice. Empty when written, else why not (also when there is
// no frame).
std::string WriteScreenshot(const std::string& path) {
    int32_t pitch = 0;
    const uint8_t* surface = Display3D::LockForReading(&pitch);
    if (surface == nullptr) return std::strerror(ENODATA);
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
    std::vector<uint8_t> png;
    if (!EncodePng(Width, Height, rgb, png)) return std::strerror(errno);
    return WriteOutput(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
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
            std::fprintf(stderr, "ostra-headless: cannot read %s: %s\n", AtomicFile::Shown(o.ini).c_str(),
                         reason.c_str());
            return 1;
        }
        ini.Parse(text);
    }
    if (!o.rom.empty()) {
        const std::string problem = ToolSettings::TosImageProblem(o.romPath);
        if (!problem.empty()) {
            std::fprintf(stderr, "ostra-headless: the TOS image %s did not load: %s\n",
                         AtomicFile::Shown(o.rom).c_str(), problem.c_str());
            return 1;
        }
        ini.DeleteSection("ROMS");
        ini.Set("ROMS", "Count", "1");
        ini.Set("ROMS", "ROM0", o.romPath);
        ini.Set("ROMS", "Active0", "1");
    }
    if (!o.disk.empty()) ini.Set("Disks", "DriveA", o.diskPath);
    if (!ini.Get("Graphics", "bAskFullscreen")) ini.Set("Graphics", "bAskFullscreen", "0");
    CatchRunEndingSignals();
    const int settings = ToolSettings::WriteSettings(ini.Serialize(), "ostra-headless settings");
    if (settings < 0) {
        std::fprintf(stderr, "ostra-headless: cannot write the settings: %s\n", std::strerror(errno));
        return 1;
    }

    GlobalObjects::Construct();
    HeadlessHost host;
    // The pictures are read from the back buffer itself (--screenshot).
    host.display.keepPresentedPicture = false;
    std::string commandLine = ToolSettings::AutorunCommandLine(settings);
    int exitCode = 0;
    if (std::optional<int> failed = App::Startup(&host, commandLine.data())) {
        std::fprintf(stderr, "ostra-headless: start-up failed\n");
        exitCode = *failed != 0 ? *failed : 1;
    } else if ((!o.disk.empty() && (!g_driveA.loaded || o.diskPath != g_driveA.path)) ||
               (!o.rom.empty() && !g_tosLoaded) || !g_tosNotUsed.empty()) {
        // The start has told why. Drive A may hold the default disk in place
        // of the one given: no frame runs, so nothing is written back to it.
        const std::string& failed = !g_tosLoaded && !o.rom.empty() ? o.rom
                                    : !g_tosNotUsed.empty()        ? g_tosNotUsed
                                                                   : o.disk;
        std::fprintf(stderr, "ostra-headless: the machine is not run: %s did not load\n",
                     AtomicFile::Shown(failed).c_str());
        App::Exit();
        exitCode = 1;
    } else {
        if (!g_tosLoaded) {
            const int tos = g_romList.FirstActive(0);
            const char* listed = tos >= 0 ? g_romList.PathById(tos) : nullptr;
            std::fprintf(stderr, "ostra-headless: the TOS image %s did not load; the machine has no operating system\n",
                         AtomicFile::Shown(listed != nullptr ? listed : "OstraDefault.ROM").c_str());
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
        for (long turn = 0; frames() < o.frames && turn < turnLimit && g_endedBy == 0; ++turn)
            if (!App::RunTurn()) break;
        const double hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double emulatedSeconds = double(frames()) * CyclesPerFrame / CpuClockHz;
        for (const Dump& d : o.dumps) {
            const std::string failed = WriteDump(d);
            if (!failed.empty()) {
                CannotWrite("write", d.file.c_str(), failed);
                exitCode = 1;
            }
        }
        if (!o.screenshot.empty()) {
            const std::string failed = WriteScreenshot(o.screenshot);
            if (!failed.empty()) {
                CannotWrite("write", o.screenshot.c_str(), failed);
                exitCode = 1;
            }
        }
        if (!o.shot.empty()) {
            char* path = nullptr;
            g_screenshot.Capture();
            if (g_screenshot.Save(&path, o.shot == "gif")) {
                std::printf("screenshot: %s\n", AtomicFile::Shown(path).c_str());
            } else {
                CannotWrite("write", path, g_screenshot.saveErrno);
                exitCode = 1;
            }
        }
        if (g_aviRecorder.recording) {
            if (g_aviRecorder.Stop()) {
                std::printf("movie: %s\n", AtomicFile::Shown(o.avi).c_str());
            } else {
                CannotWrite("write", o.avi.c_str(), g_aviRecorder.FailureReason());
                exitCode = 1;
            }
        }
        if (recorder != nullptr) {
            g_soundRecorder = nullptr;
            if (recorder->Finish()) {
                std::printf("sound: %s\n", AtomicFile::Shown(recorder->fileName).c_str());
            } else if (recorder->recorderState != 0) {
                CannotWrite("write", recorder->fileName, recorder->writeFailure.error);
                exitCode = 1;
            } else {
                std::printf("sound: the chip stayed silent, nothing recorded\n");
            }
            delete recorder;
        }
        // The capture of --shot or --avi would make the exit save the machine
        // as "MemoryShot/DefaultSnapshot.Ostra", a file nobody asked for.
        g_screenshot.capture.reset();
        // A disk that could not be written back has been told on standard error.
        if (App::Exit() != 0) exitCode = 1;
        std::printf("frames: %ld\n", frames());
        std::printf("emulated seconds: %.3f\n", emulatedSeconds);
        std::printf("host seconds: %.3f\n", hostSeconds);
        std::printf("speed: %.1f x real time\n", hostSeconds > 0 ? emulatedSeconds / hostSeconds : 0.0);
        if (frames() < o.frames) exitCode = 1;
    }
    GlobalObjects::Destroy();
    ::close(settings);
    if (g_endedBy != 0) {
        std::fprintf(stderr, "ostra-headless: the run was ended by %s\n", SignalName(g_endedBy));
        if (exitCode == 0) exitCode = 1;
    }
    return exitCode;
}
