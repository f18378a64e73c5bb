// Program entry, start-up sequence, run states, main loop and exit sequence.
#include "machine/app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>
#include <vector>
#include <sys/stat.h>

#include "config/rom_list.h"
#include "config/settings.h"
#include "cpu/cpu.h"
#include "files/shown.h"
#include "files/working_names.h"
#include "host/host.h"
#include "machine/crash_log.h"
#include "machine/global_objects.h"
#include "machine/machine_reset.h"
#include "machine/regular_file.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "debugger/stop_settings.h"
#include "input/keyboard_processor.h"
#include "input/host_input.h"
#include "sound/audio_out.h"
#include "machine/timed_events.h"
#include "snapshot/registered_chunks.h"
#include "sound/dma_sound.h"
#include "video/blitter.h"
#include "video/display.h"
#include "ui/main_window.h"
#include "video/shifter.h"

int32_t g_runState = RunState::Shutdown;
int32_t g_runStateEntered = -1;
uint8_t g_autorun = 0;
uint8_t g_debugEnabled = 0;
char g_autorunPath[AutorunPathCapacity] = {};
std::string g_tosNotUsed;

StartupSteps g_startupSteps = {AllocateEmulatedMemory, KeyboardProcessor::Init};

void ParseCommandLine(char* line) {
    bool fileNameNext = false;
    char* p = line;
    while (p != nullptr && *p != '\0') {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        char* word = p;
        while (*p != '\0' && *p != ' ') ++p;
        if (*p != '\0') *p++ = '\0';

        if (fileNameNext) {
            fileNameNext = false;
            // A name is looked for in the working directory; a full path is
            // taken as it stands.
            const char* prefix = word[0] == '/' ? "" : "./";
            const size_t prefixLength = std::strlen(prefix), wordLength = std::strlen(word);
            if (prefixLength + wordLength < sizeof g_autorunPath) {
                std::memcpy(g_autorunPath, prefix, prefixLength);
                std::memcpy(g_autorunPath + prefixLength, word, wordLength + 1);
            } else {
                g_autorunPath[0] = '\0';
            }
        }
        // The file name word is looked at as an option too.
        if (strcasecmp(word, "-debug") == 0) g_debugEnabled = 1;
        if (strcasecmp(word, "-autorun") == 0) {
            g_autorun = 1;
            fileNameNext = true;
        }
    }
}

namespace {

bool Shifted() { return HostInput::IsKeyDown(HostKey::LeftShift) || HostInput::IsKeyDown(HostKey::RightShift); }

void Warn(const char* text, const char* caption) {
    g_host->ShowMessage(text, caption, MessageButtons::Ok, MessageIcon::Warning);
}

constexpr const char* DefaultDisk = "OstraDefault.ST";
constexpr const char* DefaultTos = "OstraDefault.ROM";

// A file the exit could not save: one line on standard error, as the exit
// shows no box.
void TellNotSaved(const std::string& path, int error, const std::string& why = {}) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, AtomicFile::Shown(path).c_str(),
                 !why.empty()  ? why.c_str()
                 : error != 0 ? std::strerror(error)
                              : "the machine's state could not be saved");
}

// A settings file that is there but could not be read is kept as it is, its
// user's lines with it, rather than replaced by the program's keys alone; so
// is one that may not be replaced (marked read-only, another user's). One
// line on standard error says so.
void TellLeftAsItIs(const Settings::ReadFailure& f) {
    std::fprintf(stderr, "%s: cannot %s %s: %s; it is left as it is\n", program_invocation_short_name,
                 f.refused ? "write" : "read", AtomicFile::Shown(f.path).c_str(), f.reason.c_str());
}

// Under "-autorun" nobody sees the menu that would show a machine without an
// operating system: the start says so on standard error.
void TellTosNotLoaded(const char* path) {
    std::string why = "it is no TOS image this machine can use";
    std::string notOpened;
    if (std::FILE* f = OpenRegularFile(path, &notOpened)) {
        std::fclose(f);
    } else {
        // The system's reason, but a link that may not be followed is named,
        // with its owner; a FIFO, a device or a folder reads as missing.
        why = errno == ENOENT ? std::strerror(ENOENT) : notOpened;
    }
    std::fprintf(stderr, "%s: the TOS image %s did not load: %s\n", program_invocation_short_name,
                 AtomicFile::Shown(path).c_str(), why.c_str());
}

// The disk the settings name goes into drive A. Without one, the default disk
// is tried and becomes the setting. A named disk that does not load is
// reported and stays the setting, so that the next start still knows it (a
// stick not plugged in, say); the default disk is tried in its place. A disk
// named in the working folder goes in only where it is this user's own.
void InsertStartupDisk() {
    const bool own = AtomicFile::MayUseHere(DriveA);
    if (own && g_driveA.Insert(DriveA)) return;
    if (std::strlen(DriveA) < 2) {
        std::snprintf(DriveA, sizeof DriveA, "%s", DefaultDisk);
        if (AtomicFile::MayUseHere(DriveA)) g_driveA.Insert(DriveA);
        return;
    }
    if (std::strcmp(DriveA, DefaultDisk) == 0) {
        if (own) g_driveA.Insert(DefaultDisk);
        return;
    }
    const std::string why = own ? (g_driveA.errorText != nullptr ? g_driveA.errorText : "the image did not load")
                                : AtomicFile::NotOwnHere(DriveA);
    const std::string text = "Unable to insert " + AtomicFile::Shown(DriveA) + " in drive A:\n" + why + ".";
    Warn(text.c_str(), DriveErrorCaption);
    if (AtomicFile::MayUseHere(DefaultDisk)) g_driveA.Insert(DefaultDisk);
}

// Drive A's image written back at the exit. A save that fails is told, and
// the exit then reports a failure: the changes are in the new file that the
// drive kept them in, or where none could be made, lost; the file keeps its
// old contents, or where it was left partly written, the copy the reason
// names does.
bool EjectAtExit() {
    if (g_driveA.Eject()) return true;
    const std::string text =
        g_driveA.WriteBackFailure() + "\n" +
        (g_driveA.keptIn.empty() ? g_driveA.LostSentence() : g_driveA.KeptSentence());
    Warn(text.c_str(), DiskNotSavedCaption);
    g_driveA.modified = 0;
    g_driveA.Eject();
    return false;
}

// One emulated frame. A processor failure writes the crash log and resets
// cold; the frame then goes on in the next turn from the same cycle.
void RunFrame() {
    int32_t n = EventScheduler::Next();
    while (n != -1) {
        if (n != 0) {
            const ExecuteResult r = Cpu::Execute(n);
            if (r != ExecuteNormal) {
                WriteCrashLog(CrashLogPath);
                ResetMachine(true);
                return;
            }
        }
        Mfp68901::AdvanceTimers(g_cpu.odometer);
        n = EventScheduler::Next();
    }
}

// Pause was down at the last Running turn: a press saves one screenshot,
// however many frames it is held.
bool g_pauseHeld = false;

bool RunningTurn() {
    if (HostInput::IsKeyDown(HostKey::F11)) {
        ResetMachine(Shifted());
        Display3D::Clear(true);
        App::SetRunState(RunState::ResumeAfterReset);
        return true;
    }
    if (HostInput::IsKeyDown(HostKey::F12)) {
        if (g_autorun) return false;
        g_screenshot.Capture();
        App::SetRunState(RunState::Menu);
        return true;
    }
    const bool pause = HostInput::IsKeyDown(HostKey::Pause) != 0;
    if (pause && !g_pauseHeld) {
        g_screenshot.Capture();
        g_screenshot.Save(nullptr, true);
    }
    g_pauseHeld = pause;
    RunFrame();
    return true;
}

void StopDebugging() { App::SetRunState(RunState::Menu); }

bool AtBreakpoint() {
    int32_t count = g_breakpointCount;
    if (count > BreakpointCapacity) count = BreakpointCapacity;
    const uint32_t pc = g_cpu.pc & 0xFFFFFF;
    for (int32_t i = 0; i < count; ++i)
        if (pc == static_cast<uint32_t>(g_breakpoints[i])) return true;
    return false;
}

void DebugRunningTurn() {
    const int32_t n = EventScheduler::Next();
    if (n == -1) return;
    if (n == 0) {
        Cpu::TakePendingInterrupt();
        // A 0 result also comes back when the keyboard processor is behind;
        // only an interrupt really raised by this call may stop here.
        const int32_t kind = g_lastEventKind;
        if (g_interruptRaised && kind >= EventKind::Vbl && kind <= EventKind::Fdc && g_breakOnIrq[kind] != 0) {
            StopDebugging();
            return;
        }
    }
    // A stopped processor only lets the 4 cycles pass.
    if (Cpu::Execute(4) != ExecuteNormal) {
        ResetMachine(true);
        return;
    }
    Mfp68901::AdvanceTimers(g_cpu.odometer);
    if (HostInput::IsKeyDown(HostKey::F12) ||
        (g_runToAddress != -1 && g_cpu.pc == static_cast<uint32_t>(g_runToAddress))) {
        g_screenshot.Capture();
        StopDebugging();
        return;
    }
    if (HostInput::IsKeyDown(HostKey::F11)) {
        ResetMachine(Shifted());
        Display3D::Clear(true);
        App::SetRunState(RunState::ResumeDebugAfterReset);
        return;
    }
    if (g_cycleLimit > 0 && g_cpu.odometer >= g_cycleLimit) {
        g_cycleLimit = -1;
        StopDebugging();
        return;
    }
    if (AtBreakpoint()) StopDebugging();
}

}  // namespace

namespace App {

void SetRunState(int32_t state) {
    if (state == g_runState) return;
    if (state == RunState::Running || state == RunState::DebugRunning || state == RunState::ResumeAfterReset) {
        AudioOut::Start();
        HostInput::Acquire();
    } else if (g_runState == RunState::Running || g_runState == RunState::DebugRunning) {
        AudioOut::Stop();
        HostInput::Unacquire();
    }
    g_runState = state;
    g_runStateEntered = -1;
}

std::optional<int> Startup(Host* instance, char* commandLine) {
    g_host = instance;
    g_tosNotUsed.clear();
    ParseCommandLine(commandLine);
    if (g_autorun) {
        std::string why;
        std::FILE* f = OpenRegularFile(g_autorunPath, &why);
        if (f == nullptr) {
            if (errno == ENOENT) why = std::strerror(ENOENT);
            const std::string text = std::string("Unable to find specified autorun file !\n") + why;
            Warn(text.c_str(), "Autorun path error");
            return 0;
        }
        std::fclose(f);
    }

    for (const Settings::ReadFailure& f : Settings::Load()) TellLeftAsItIs(f);
    if (bAskFullscreen) {
        const MessageAnswer a = g_host->ShowMessage("Do you want to run Ostra in fullscreen ?", g_versionString,
                                                    MessageButtons::YesNo, MessageIcon::None);
        bFullscreen = a != MessageAnswer::No;
    }

    if (!g_startupSteps.allocateMemory()) {
        Warn("Insufficient RAM to run Ostra!", "Memory Error...");
        return 0;
    }
    BuildRegionLists();
    g_cpu.odometer = 0;
    g_cpu.resetCallback = OnCpuResetInstruction;
    Cpu::BuildOpcodeTable();

    for (const char* folder : {"shot", "Sound", "MemoryShot"}) ::mkdir(folder, 0777);  // may exist already
    SetRamSize(RAMSize);
    RegisterSnapshotChunks(g_snapshotRegistry);

    if (!g_startupSteps.initKeyboard()) {
        Warn("Unable to init low level keyboard emulation", "Keyboard error");
        return 0;
    }
    InsertStartupDisk();
    const int tos = g_romList.FirstActive(0);
    const char* tosPath = tos >= 0 ? g_romList.PathById(tos) : nullptr;
    if (tosPath == nullptr) tosPath = DefaultTos;
    // Another user's image in a folder anyone may write is told as not used
    // and not run.
    const bool ownTos = AtomicFile::MayUseHere(tosPath);
    g_tosNotUsed = ownTos ? "" : tosPath;
    if (ownTos) LoadTosImage(tosPath);
    if (g_autorun && ownTos && !g_tosLoaded) TellTosNotLoaded(tosPath);
    LoadActiveCartridge();

    CreateMainWindow(instance);
    if (!Display3D::Init(g_mainWindow) || !HostInput::Init(g_mainWindow) || !AudioOut::Init(g_mainWindow)) {
        Shutdown();
        return -1;
    }

    g_videoCounter = g_videoBase;
    TimedEvents::RestartVideoList();
    TimedEvents::RestartYmList();
    DmaSound::Reset();
    ResetMachine(true);
    CalibrateTscClock();

    if (g_autorun) {
        SetRunState(RunState::Running);
    } else if (AtomicFile::MayUseHere(DefaultSnapshotPath) && g_snapshotRegistry.LoadWhole(DefaultSnapshotPath, false)) {
        g_menuPage = MenuPageSnapshot;
        SetRunState(bDefautMemRun ? RunState::Running : RunState::Menu);
    } else {
        SetRunState(RunState::Menu);
    }
    Osd::AddLine("", -1, false);
    Osd::AddLine("", -1, false);
    // Line 0 holds the floppy messages; it did not exist yet when the disk
    // went in (standard error has told it already).
    if (g_driveA.loaded && g_driveA.protectedText != nullptr)
        Osd::SetLineText(0, g_driveA.WriteProtectedLine().c_str());
    return std::nullopt;
}

bool RunTurn() {
    if (PumpMessages()) return false;
    switch (g_runState) {
        case RunState::Menu:
            if (g_runStateEntered != RunState::Menu) {
                Display3D::Clear(true);
                ShowMenuPage(g_menuPage);
                g_runStateEntered = RunState::Menu;
            } else {
                g_host->Sleep(50);
            }
            return true;
        case RunState::Running:
            if (g_runStateEntered != RunState::Running) {
                Display3D::Clear(true);
                g_runStateEntered = RunState::Running;
            }
            return RunningTurn();
        case RunState::ResumeAfterReset:
        case RunState::ResumeDebugAfterReset:
            HostInput::PollKeyboard();
            if (!HostInput::IsKeyDown(HostKey::F11))
                SetRunState(g_runState == RunState::ResumeAfterReset ? RunState::Running : RunState::DebugRunning);
            return true;
        case RunState::DebugRunning: DebugRunningTurn(); return true;
        default: return true;
    }
}

int Exit() {
    if (g_aviRecorder.recording) g_aviRecorder.Stop();
    if (g_screenshot.HasCapture() && AtomicFile::MayUseHere(DefaultSnapshotPath) &&
        !g_snapshotRegistry.SaveOrLoad(DefaultSnapshotPath, false))
        TellNotSaved(DefaultSnapshotPath, g_snapshotRegistry.fileError, g_snapshotRegistry.fileReason);
    Shutdown();
    if (!g_autorun) {
        std::vector<Settings::ReadFailure> unread;
        const std::vector<Settings::SaveFailure> failures = Settings::Save(&unread);
        for (const Settings::ReadFailure& f : unread) TellLeftAsItIs(f);
        for (const Settings::SaveFailure& f : failures) TellNotSaved(f.path, f.error, f.why);
    }
    return EjectAtExit() ? 0 : 1;
}

}  // namespace App

int WinMain(Host* instance, char* commandLine) {
    if (std::optional<int> failed = App::Startup(instance, commandLine)) return *failed;
    while (App::RunTurn()) {
    }
    return App::Exit();
}
