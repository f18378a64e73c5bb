// Start-up order and failure exits against a recording host, the run states
// and their keys, the debugger's stop conditions and the exit sequence.
#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "machine/crash_log.h"
#include "sound/audio_out.h"
#include "tests/machine/frame_fixture.h"
#include "tests/snapshot/registered_chunks.h"
#include "tests/config/rom_files.h"
#include "tests/unprivileged.h"
#include "tests/config/unreadable_files.h"
#include "tests/full_tmpfs.h"
#include "tests/working_folder.h"
#include "tests/standard_error.h"

namespace FrameTest {
namespace {

using Calls = std::vector<std::string>;

class RunStateTest : public FrameFixture {
protected:
    // A start and an exit without "-autorun", as uid 65534 when the tests run
    // as root (see Unprivileged), standard error going to a file: what went
    // wrong in the run (empty when nothing did); `told` gets the program's
    // own lines of standard error, those of the exit after a line "(exit)",
    // and `err` all of it.
    std::string StartAndExitAsTheUser(std::string& told, std::string& err) {
        const std::string errFile = TestDir::File("stderr.txt");
        const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errFd < 0) return "cannot make " + errFile;
        const std::string result = Unprivileged::Run([this, errFd] {
            std::fflush(stderr);
            const int saved = ::dup(2);
            ::dup2(errFd, 2);
            std::string wrong;
            if (const std::optional<int> failed = Start("")) {
                wrong = "the start failed: " + std::to_string(*failed);
            } else {
                std::fprintf(stderr, "(exit)\n");
                if (const int code = App::Exit(); code != 0) wrong = "the exit gave " + std::to_string(code);
            }
            std::fflush(stderr);
            ::dup2(saved, 2);
            ::close(saved);
            return wrong;
        });
        ::close(errFd);
        err = ScratchDir::Read(errFile);
        told.clear();
        for (size_t at = 0; at < err.size();) {
            const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
            const std::string line = err.substr(at, end - at);
            if (line.starts_with(ProgramSays("")) || line == "(exit)\n") told += line;
            at = end;
        }
        return result;
    }
};

TEST_F(RunStateTest, StartUpOrderAndExitWithoutAutorun) {
    ScratchDir::Write(
        "Ostra.ini", "[Graphics]\nbAskFullscreen=1\n[ROMS]\nCount=1\nROM0=" + RomPath("blank_count") + "\nActive0=1\n");
    host.answer = MessageAnswer::Yes;
    ASSERT_FALSE(Start("").has_value());
    const Calls startup = {"message Ostra v1.99g: Do you want to run Ostra in fullscreen ?", "window fullscreen",
                           "display", "input", "audio"};
    EXPECT_EQ(host.calls, startup);
    EXPECT_TRUE(bFullscreen);
    EXPECT_EQ(g_runState, RunState::Menu);
    EXPECT_EQ(g_menuPage, MenuPageDisk);
    ASSERT_EQ(g_snapshotRegistry.count, static_cast<int>(std::size(kRegisteredChunkTags)));
    for (int i = 0; i < g_snapshotRegistry.count; ++i) {
        char tag[5];
        std::memcpy(tag, kRegisteredChunkTags[i], 5);
        EXPECT_EQ(g_snapshotRegistry.entries[i].tag, SnapshotTag(tag)) << kRegisteredChunkTags[i];
    }
    for (const char* folder : {"shot", "Sound", "MemoryShot"}) EXPECT_TRUE(ScratchDir::Exists(folder)) << folder;
    // The drive's image did not load, so the setting names the default disk.
    EXPECT_STREQ(DriveA, "OstraDefault.ST");
    EXPECT_EQ(g_romBaseAddress, 0xFC0000);
    EXPECT_EQ(g_cpu.pc, 0xFC0030u);
    EXPECT_TRUE(g_osdLines[0].active && g_osdLines[0].expiryMs == OsdPermanent && g_osdLines[1].active);

    host.calls.clear();
    ASSERT_EQ(App::Exit(), 0);
    EXPECT_EQ(host.calls, (Calls{"release audio", "release input", "release display"}));
    EXPECT_EQ(g_runState, RunState::Shutdown);
    EXPECT_EQ(g_memoryBlock, nullptr);
    // The settings are saved, with the default disk; no capture, so no default snapshot.
    EXPECT_NE(ScratchDir::Read("Ostra.ini").find("OstraDefault.ST"), std::string::npos);
    EXPECT_FALSE(ScratchDir::Exists(DefaultSnapshotPath));
}

struct FailureCase {
    const char* name;
    int step;  // 0 memory, 1 keyboard, 2 display, 3 input
    int exitCode;
    Calls calls;
};

const FailureCase kFailures[] = {
    {"memory", 0, 0, {"message Memory Error...: Insufficient RAM to run Ostra!"}},
    {"keyboard", 1, 0, {"message Keyboard error: Unable to init low level keyboard emulation"}},
    {"display",
     2,
     -1,
     {"window", "display", "message Graphics Error: Unable to create a DirectX8.1 Interface. (Maybe not installed)"}},
    {"input",
     3,
     -1,
     {"window", "display", "input", "message Input Error: Could not create main DInput object", "release display"}},
};

class StartupFailureTest : public FrameFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, ShowsItsBoxAndExits) {
    const FailureCase& c = GetParam();
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")));
    if (c.step == 0) g_startupSteps.allocateMemory = [] { return false; };
    if (c.step == 1) g_startupSteps.initKeyboard = [] { return false; };
    host.failDisplay = c.step == 2;
    host.failInput = c.step == 3;
    const std::optional<int> result = Start("");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.exitCode);
    EXPECT_EQ(host.calls, c.calls);
    if (c.step >= 2) {
        EXPECT_EQ(g_memoryBlock, nullptr);  // App::Shutdown ran
        EXPECT_EQ(g_runState, RunState::Shutdown);
    }
    // No failure exit saves the settings.
    EXPECT_EQ(ScratchDir::Read("Ostra.ini"), SettingsText(RomPath("blank_count")));
}

INSTANTIATE_TEST_SUITE_P(Steps, StartupFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A sound device that does not open is reported, and the program runs on
// without sound: the output neither plays nor paces.
TEST_F(RunStateTest, NoSoundDeviceRunsOnSilent) {
    ScratchDir::Write("run.ini", SettingsText(RomPath("blank_count")));
    host.failAudio = true;
    ASSERT_FALSE(Start("-autorun run.ini").has_value());
    EXPECT_EQ(host.calls, (Calls{"window", "display", "input", "audio",
                                 "message Audio Error: Unable to create Direct Sound device."}));
    EXPECT_EQ(g_runState, RunState::Running);
    EXPECT_EQ(g_audioReady, 0);
    EXPECT_EQ(AudioOut::SamplesPlayed(), 882);
    const uint32_t slept = host.TimeMs();
    ASSERT_TRUE(Turns(10));
    EXPECT_EQ(host.TimeMs(), slept) << "frames run without waiting for a device";
    host.calls.clear();
    ASSERT_EQ(App::Exit(), 0);
    EXPECT_EQ(host.calls, (Calls{"release input", "release display"}));
}

// A disk the settings name that does not load is told in a box and stays
// the setting, also in the settings saved at the exit; the default disk
// stands in for it meanwhile.
TEST_F(RunStateTest, AStartUpDiskThatDoesNotLoadKeepsItsSetting) {
    const std::string missing = dir.Path() + "/usb/mygame.st";
    ScratchDir::Write("OstraDefault.ST", std::string(368640, '\0'));
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")) + "[Disks]\nDriveA=" + missing + "\n");
    ASSERT_FALSE(Start("").has_value());
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), "message Drive A: Unable to insert " + missing +
                                      " in drive A:\nUnable to open the disk image file: No such file or directory.");
    EXPECT_STREQ(DriveA, missing.c_str());
    EXPECT_TRUE(g_driveA.loaded);
    EXPECT_STREQ(g_driveA.path, "OstraDefault.ST");
    ASSERT_EQ(App::Exit(), 0);
    const std::string saved = ScratchDir::Read("Ostra.ini");
    EXPECT_NE(saved.find("DriveA=" + missing + "\n"), std::string::npos) << saved;
}

// A control character in the disk's name (an escape sequence that would
// clear the terminal, say) is shown escaped in the box; the setting keeps
// the name as it is.
TEST_F(RunStateTest, AStartUpDiskNameIsShownEscapedInTheBox) {
    const std::string missing = dir.Path() + "/gone\x1b[2Jhere.st";
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")) + "[Disks]\nDriveA=" + missing + "\n");
    ASSERT_FALSE(Start("").has_value());
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), "message Drive A: Unable to insert " + dir.Path() +
                                      "/gone\\x1b[2Jhere.st in drive A:\nUnable to open the disk image file: No "
                                      "such file or directory.");
    EXPECT_STREQ(DriveA, missing.c_str());
    ASSERT_EQ(App::Exit(), 0);
}

// A modified disk that cannot be written back at the exit is told in a box
// naming it and the reason, and the exit code is 1; the file is untouched.
// The run's changes go to a new file, which the box names: in the working
// folder, as the disk's folder takes none. Where the working folder takes
// none either, the box says that they are lost.
TEST_F(RunStateTest, ADiskNotWrittenBackAtTheExitIsTold) {
    const std::string blank(368640, '\0');
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept in the working folder" : "no new file anywhere");
        RestoreProgramStart();
        const std::string name = kept ? "kept" : "lost";
        std::filesystem::create_directory(name + "-disks");
        const std::string disk = dir.Path() + "/" + name + "-disks/disk.st";
        ScratchDir::Write(disk, blank);
        ScratchDir::Write("run.ini", SettingsText(RomPath("blank_count")) + "[Disks]\nDriveA=" + disk + "\n");
        ASSERT_FALSE(Start("-autorun run.ini").has_value());
        ASSERT_TRUE(g_driveA.writable);
        g_driveA.image[0] = 0x5A;
        g_driveA.modified = 1;
        // The folder stops taking new files (for root too, who ignores
        // permissions): a file takes its place.
        std::filesystem::rename(name + "-disks", name + "-moved");
        ScratchDir::Write(name + "-disks", "x");
        host.calls.clear();
        {
            std::unique_ptr<GoneWorkingFolder> nowhere;
            if (!kept) nowhere = std::make_unique<GoneWorkingFolder>();
            EXPECT_EQ(App::Exit(), 1);
        }
        std::vector<std::string> made;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().filename().string().starts_with("disk.unsaved-")) made.push_back(e.path().filename());
        ASSERT_EQ(made.size(), kept ? 1u : 0u);
        const std::string after = kept ? "The changes made to it are kept in " + dir.Path() + "/" + made[0] + "."
                                       : "The changes made to it are lost; the file keeps its old contents.";
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls.back(), "message Disk image not saved: The disk image " + disk +
                                         " could not be written back:\nNot a directory.\n" + after);
        EXPECT_FALSE(g_driveA.loaded);
        EXPECT_EQ(ScratchDir::Read(name + "-moved/disk.st"), blank);
        if (kept) {
            std::string ours = blank;
            ours[0] = 0x5A;
            EXPECT_EQ(ScratchDir::Read(made[0]), ours);
            EXPECT_TRUE(made[0].ends_with(".st")) << made[0];
            std::filesystem::remove(made[0]);
        }
    }
}

TEST_F(RunStateTest, DefaultSnapshotDecidesThePageAndTheFirstState) {
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count"), "bDefautMemRun=0\n"));
    ASSERT_FALSE(Start("").has_value());
    g_screenshot.Capture();
    App::Exit();  // a capture exists: the default snapshot is written
    ASSERT_TRUE(ScratchDir::Exists(DefaultSnapshotPath));

    RestoreProgramStart();
    ASSERT_FALSE(Start("").has_value());
    EXPECT_EQ(g_menuPage, MenuPageSnapshot);
    EXPECT_EQ(g_runState, RunState::Menu);
    App::Exit();

    RestoreProgramStart();
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count"), "bDefautMemRun=1\n"));
    ASSERT_FALSE(Start("").has_value());
    EXPECT_EQ(g_runState, RunState::Running);
}

TEST_F(RunStateTest, MenuClearsOnEntryThenSleeps) {
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")));
    ASSERT_FALSE(Start("").has_value());
    const int presents = host.Presents();
    const uint32_t t0 = host.TimeMs();
    ASSERT_TRUE(Turns(1));
    EXPECT_EQ(host.Presents(), presents + 2);  // both buffers cleared
    EXPECT_EQ(host.TimeMs(), t0);
    ASSERT_TRUE(Turns(3));
    EXPECT_EQ(host.TimeMs(), t0 + 150);
    EXPECT_EQ(g_cpu.odometer, 0);  // the emulation is stopped
    host.QuitAtTurn(host.Turns() + 1);
    EXPECT_FALSE(App::RunTurn());
}

// A marker in RAM that a warm reset keeps and a cold reset clears.
constexpr uint32_t kMarker = 0x10000;

TEST_F(RunStateTest, F11ResetsAndWaitsForItsRelease) {
    for (bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "Shift+F11" : "F11");
        RestoreProgramStart();
        RecordingHost keys;
        StartRom("idle", &keys);
        // The key state is polled at each frame end; a key scripted for turn
        // 3 is seen at the end of that turn's frame and acted on in turn 4.
        keys.ScriptKey(3, HostKey::F11, true);
        if (shift) keys.ScriptKey(3, HostKey::LeftShift, true);
        keys.ScriptKey(6, HostKey::F11, false);
        keys.ScriptKey(6, HostKey::LeftShift, false);
        const uint64_t base = keys.Turns();
        ASSERT_TRUE(Turns(3));
        SetStByte(g_ramBase, kMarker, 0x5A);
        ASSERT_TRUE(Turns(1));
        EXPECT_EQ(keys.Turns(), base + 4);
        EXPECT_EQ(g_runState, RunState::ResumeAfterReset);
        EXPECT_EQ(StByte(g_ramBase, kMarker), shift ? 0 : 0x5A);
        ASSERT_TRUE(Turns(1));
        EXPECT_EQ(g_runState, RunState::ResumeAfterReset);
        ASSERT_TRUE(Turns(1));
        EXPECT_EQ(g_runState, RunState::Running);
        App::Shutdown();
    }
}

TEST_F(RunStateTest, F12ReturnsToTheMenuOrEndsUnderAutorun) {
    StartRom("idle");
    host.ScriptKey(2, HostKey::F12, true);
    ASSERT_TRUE(Turns(2));
    EXPECT_FALSE(App::RunTurn());  // under "-autorun" F12 ends the program
    ASSERT_TRUE(g_snapshotRegistry.SaveOrLoad("machine.Ostra", false));
    App::Exit();
    EXPECT_FALSE(ScratchDir::Exists(DefaultSnapshotPath));  // no capture was taken

    RestoreProgramStart();
    RecordingHost second;
    second.ScriptKey(2, HostKey::F12, true);
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("idle"), "bDefautMemRun=1\n"));
    ASSERT_EQ(std::rename("machine.Ostra", DefaultSnapshotPath), 0);  // a whole machine loads
    std::string line;
    ASSERT_FALSE(App::Startup(&second, line.data()).has_value());
    ASSERT_EQ(g_runState, RunState::Running);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(App::RunTurn());
    EXPECT_EQ(g_runState, RunState::Menu);
    EXPECT_TRUE(g_screenshot.HasCapture());
    std::remove(DefaultSnapshotPath);
    App::Exit();
    EXPECT_TRUE(ScratchDir::Exists(DefaultSnapshotPath));  // saved because of the capture
}

// The screenshots in "shot".
int ShotCount() {
    int n = 0;
    if (ScratchDir::Exists("shot"))
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("shot")) ++n;
    return n;
}

TEST_F(RunStateTest, PausePressSavesOneScreenshot) {
    StartRom("idle");
    // Held for five frames: one picture. Pressed again: the second.
    host.ScriptKey(2, HostKey::Pause, true);
    host.ScriptKey(7, HostKey::Pause, false);
    ASSERT_TRUE(Turns(10));
    EXPECT_EQ(ShotCount(), 1);
    host.ScriptKey(12, HostKey::Pause, true);
    host.ScriptKey(13, HostKey::Pause, false);
    ASSERT_TRUE(Turns(5));
    EXPECT_EQ(ShotCount(), 2);
}

// Runs DebugRunning turns until the state changes; the turns it took.
int DebugTurnsUntilStateChanges(int limit) {
    for (int i = 1; i <= limit; ++i) {
        App::RunTurn();
        if (g_runState != RunState::DebugRunning) return i;
    }
    return -1;
}

TEST_F(RunStateTest, DebugRunningKeys) {
    for (bool autorun : {false, true}) {
        SCOPED_TRACE(autorun ? "autorun" : "no autorun");
        RestoreProgramStart();
        RecordingHost keys;
        StartRom("idle", &keys);
        g_autorun = autorun;
        App::SetRunState(RunState::DebugRunning);
        keys.ScriptKey(1, HostKey::F12, true);
        // The keys are polled at the frame end; F12 returns to the menu, also under "-autorun".
        EXPECT_GT(DebugTurnsUntilStateChanges(200000), 0);
        EXPECT_EQ(g_runState, RunState::Menu);
        EXPECT_TRUE(g_screenshot.HasCapture());
        App::Shutdown();
    }

    RestoreProgramStart();
    RecordingHost keys;
    keys.ScriptKey(1, HostKey::F11, true);
    keys.ScriptKey(1, HostKey::RightShift, true);
    StartRom("idle", &keys);
    App::SetRunState(RunState::DebugRunning);
    EXPECT_GT(DebugTurnsUntilStateChanges(200000), 0);
    EXPECT_EQ(g_runState, RunState::ResumeDebugAfterReset);
    keys.ScriptKey(keys.Turns() + 2, HostKey::F11, false);
    ASSERT_TRUE(App::RunTurn());
    EXPECT_EQ(g_runState, RunState::ResumeDebugAfterReset);
    ASSERT_TRUE(App::RunTurn());
    EXPECT_EQ(g_runState, RunState::DebugRunning);
    App::Shutdown();  // before the local host goes
}

// The idle loop of blank_count (its "bra.s idle").
constexpr uint32_t kBlankCountIdle = 0xFC004C;

TEST_F(RunStateTest, DebugStopConditions) {
    SKIP_WITHOUT_INSTRUCTIONS("blank_count");
    struct StopCase {
        const char* name;
        void (*arm)();
        bool capture;
    };
    const StopCase cases[] = {
        {"run-to address", [] { g_runToAddress = static_cast<int32_t>(kBlankCountIdle); }, true},
        {"breakpoint",
         [] {
             g_breakpoints[0] = 0x123456;
             g_breakpoints[1] = static_cast<int32_t>(kBlankCountIdle);
             g_breakpointCount = 2;
         },
         false},
        {"cycle limit", [] { g_cycleLimit = g_cpu.odometer + 200; }, false},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreProgramStart();
        StartRom("blank_count");
        App::SetRunState(RunState::DebugRunning);
        c.arm();
        const int turns = DebugTurnsUntilStateChanges(1000);
        EXPECT_GT(turns, 1);
        EXPECT_EQ(g_runState, RunState::Menu);
        EXPECT_EQ(g_screenshot.HasCapture(), c.capture);
        EXPECT_EQ(g_cycleLimit, -1);  // a reached limit is cleared
        if (c.capture) {
            EXPECT_EQ(g_runToAddress, static_cast<int32_t>(kBlankCountIdle));  // not cleared
        }
        App::Shutdown();
    }
}

// Settings that are present but not armed never stop a run: breakpoints
// past the count, and a cycle limit that an earlier run already reached.
TEST_F(RunStateTest, DisarmedStopsDoNotStop) {
    SKIP_WITHOUT_INSTRUCTIONS("blank_count");
    StartRom("blank_count");
    App::SetRunState(RunState::DebugRunning);
    g_breakpoints[0] = static_cast<int32_t>(kBlankCountIdle);
    g_breakpointCount = 0;
    EXPECT_EQ(DebugTurnsUntilStateChanges(1000), -1);

    g_cycleLimit = g_cpu.odometer + 40;
    EXPECT_GT(DebugTurnsUntilStateChanges(1000), 0);
    EXPECT_EQ(g_cycleLimit, -1);
    App::SetRunState(RunState::DebugRunning);  // the same settings again
    EXPECT_EQ(DebugTurnsUntilStateChanges(1000), -1);
    App::Shutdown();
}

TEST_F(RunStateTest, DebugRunningFailureOnlyResets) {
    StartRom("odd_reset");  // halted at reset: every instruction step fails
    App::SetRunState(RunState::DebugRunning);
    ASSERT_TRUE(Turns(3));
    EXPECT_EQ(g_runState, RunState::DebugRunning);
    EXPECT_FALSE(ScratchDir::Exists(CrashLogPath));  // no crash log in this state
    EXPECT_EQ(g_cpu.pc, 0xFC0031u);
}

TEST_F(RunStateTest, BreakOnInterruptNeedsARaisedInterrupt) {
    StartRom("blank_count");
    App::SetRunState(RunState::DebugRunning);
    ASSERT_TRUE(Turns(1));
    g_breakOnIrq[EventKind::Acia] = 1;
    // The keyboard processor's next step is exactly due after one catch-up:
    // the scheduler answers 0 with the keyboard's kind and raises nothing.
    const int32_t now = g_cpu.odometer;
    const int32_t step = static_cast<int32_t>(KeyboardProcessor::RunUntil() * CpuCyclesPerKeyboardCycle);
    g_keyboardEventTime = now - step;
    g_vblTime = g_hblTime = now + 100000;
    g_scanLine = LinesPerFrame;
    ASSERT_TRUE(Turns(1));
    EXPECT_EQ(g_runState, RunState::DebugRunning);

    g_breakOnIrq[EventKind::Vbl] = 1;
    g_cpu.stopAndPending &= 1;  // no level latched in the processor
    g_vblTime = g_cpu.odometer;
    ASSERT_TRUE(Turns(1));
    EXPECT_TRUE(g_interruptRaised);
    EXPECT_EQ(g_lastEventKind, EventKind::Vbl);
    EXPECT_EQ(g_runState, RunState::Menu);
}

TEST_F(RunStateTest, SetRunStateFollowsItsRules) {
    StartRom("odd_reset");
    EXPECT_EQ(g_runStateEntered, -1);
    ASSERT_TRUE(Turns(1));
    EXPECT_EQ(g_runStateEntered, RunState::Running);
    App::SetRunState(RunState::Running);  // the same state: nothing happens
    EXPECT_EQ(g_runStateEntered, RunState::Running);
    App::SetRunState(7);  // no such state: a turn in it does nothing
    const int32_t odometer = g_cpu.odometer;
    ASSERT_TRUE(Turns(2));
    EXPECT_EQ(g_cpu.odometer, odometer);
    EXPECT_EQ(g_runStateEntered, -1);
}

// Settings files that start with a UTF-8 byte-order mark, their first
// section the ROM list: the TOS they name boots, from Ostra.ini and from the
// "-autorun" file, and the Ostra.ini written at the exit keeps the mark.
TEST_F(RunStateTest, SettingsWithAByteOrderMarkBootTheirRom) {
    const std::string text =
        "\xEF\xBB\xBF[ROMS]\nCount=1\nROM0=" + RomPath("blank_count") + "\nActive0=1\n[Graphics]\nbAskFullscreen=0\n";
    for (const char* line : {"", "-autorun run.ini"}) {
        SCOPED_TRACE(line);
        RestoreProgramStart();
        host.calls.clear();
        ScratchDir::Write(*line ? "run.ini" : "Ostra.ini", text);
        ASSERT_FALSE(Start(line).has_value());
        EXPECT_EQ(g_tosLoaded, 1);
        EXPECT_EQ(g_romBaseAddress, 0xFC0000);
        EXPECT_EQ(g_cpu.pc, 0xFC0030u);
        EXPECT_EQ(host.calls.front(), "window") << "no question asked";
        host.calls.clear();
        ASSERT_EQ(App::Exit(), 0);
    }
    const std::string saved = ScratchDir::Read("Ostra.ini");
    EXPECT_TRUE(saved.starts_with("\xEF\xBB\xBF[ROMS]\nCount=1\nROM0=")) << saved;
}

// The exit shows no box: each file it cannot save is one line on standard
// error, with the system's reason: the default snapshot and Ostra.ini on a
// full disk, the registry's file where a regular file stands in place of its
// folder.
TEST_F(RunStateTest, FailedSavesAtTheExitAreToldOnStandardError) {
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")));
    ASSERT_FALSE(Start("").has_value());
    ASSERT_TRUE(g_screenshot.Capture());
    host.calls.clear();
    std::filesystem::create_directories(dir.Path() + "/xdg");
    ScratchDir::Write(dir.Path() + "/xdg/Ostra", "x");
    FullTmpfs disk(256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    std::filesystem::current_path(disk.Path());
    std::filesystem::create_directory(SnapshotFolder);
    ASSERT_TRUE(disk.Fill());
    ::testing::internal::CaptureStderr();
    const int code = App::Exit();
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, ProgramSays("cannot write MemoryShot/DefaultSnapshot.Ostra: No space left on device\n") +
                       ProgramSays("cannot write ./Ostra.ini: No space left on device\n") +
                       ProgramSays("cannot write " + dir.RegistryFile() + ": Not a directory\n"));
    for (const std::string& call : host.calls) EXPECT_FALSE(call.starts_with("message")) << call;
}

// A user's Ostra.ini and registry file that the user cannot read (mode
// 0200) stay byte for byte as they were through a start and an exit, and
// the start says so on standard error, a line for each; the exit then says
// nothing more of them.
TEST_F(RunStateTest, SettingsFilesTheUserCannotReadAreLeftAsTheyAre) {
    if (const std::string why = Unprivileged::CannotReach(); !why.empty()) GTEST_SKIP() << why;
    std::filesystem::create_directories(dir.Path() + "/xdg/Ostra");
    WriteWriteOnly(dir.Path() + "/Ostra.ini", "; my own\n[Graphics]\nFrameSkip=3\n");
    WriteWriteOnly(dir.RegistryFile(), "; my own\n[\"Graphics\"]\n\"FrameSkip\"=dword:00000003\n");
    Unprivileged::Give(dir.Path());
    const std::string ini = Fingerprint(dir.Path() + "/Ostra.ini");
    const std::string registry = Fingerprint(dir.RegistryFile());
    std::string told, err;
    EXPECT_EQ(StartAndExitAsTheUser(told, err), "");
    EXPECT_EQ(Fingerprint(dir.Path() + "/Ostra.ini"), ini);
    EXPECT_EQ(Fingerprint(dir.RegistryFile()), registry);
    EXPECT_EQ(told,
              ProgramSays("cannot read ./Ostra.ini: Permission denied; it is left as it is\n") +
                  ProgramSays("cannot read " + dir.RegistryFile() + ": Permission denied; it is left as it is\n") +
                  "(exit)\n")
        << err;
}

// A user's Ostra.ini and registry file that the user may not replace stay
// byte for byte as they were, with their owners, through a run as that user:
// marked read-only by the user (mode 0444), or root's (mode 0644) in the
// user's folder, where a rename would replace them and make them the user's.
// Ostra.ini, read at the start, is told then; the registry's file, first read
// at the exit, is told then.
TEST_F(RunStateTest, SettingsFilesTheUserMayNotReplaceAreLeftAsTheyAre) {
    if (const std::string why = Unprivileged::CannotReach(); !why.empty()) GTEST_SKIP() << why;
    struct {
        const char* name;
        bool rootOwns;
        const char* reason;
    } const cases[] = {
        {"marked read-only", false, "it is marked read-only"},
        {"root's", true, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOwns && !Unprivileged::Root()) continue;  // only root makes a file root's
        ScratchDir here;
        RestoreProgramStart();
        std::filesystem::create_directories(here.Path() + "/xdg/Ostra");
        const std::string ini = here.Path() + "/Ostra.ini";
        ScratchDir::Write(ini, "; my own\n[Graphics]\nbAskFullscreen=0\nFrameSkip=3\n");
        ScratchDir::Write(here.RegistryFile(), "; my own\n[\"Graphics\"]\n\"FrameSkip\"=dword:00000003\n");
        Unprivileged::Give(here.Path());
        for (const std::string& file : {ini, here.RegistryFile()}) {
            if (c.rootOwns) {
                ASSERT_EQ(::lchown(file.c_str(), 0, 0), 0);
            }
            ASSERT_EQ(::chmod(file.c_str(), c.rootOwns ? 0644 : 0444), 0);
        }
        const std::string iniBefore = Fingerprint(ini);
        const std::string registryBefore = Fingerprint(here.RegistryFile());
        std::string told, err;
        EXPECT_EQ(StartAndExitAsTheUser(told, err), "");
        EXPECT_EQ(Fingerprint(ini), iniBefore);
        EXPECT_EQ(Fingerprint(here.RegistryFile()), registryBefore);
        EXPECT_EQ(told,
                  ProgramSays(std::string("cannot write ./Ostra.ini: ") + c.reason + "; it is left as it is\n") +
                      "(exit)\n" +
                      ProgramSays("cannot write " + here.RegistryFile() + ": " + c.reason + "; it is left as it is\n"))
            << err;
    }
}

// A settings file first found unreadable at the exit is told then, and left.
TEST_F(RunStateTest, ASettingsFileFoundUnreadableAtTheExitIsTold) {
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")));
    ASSERT_FALSE(Start("").has_value());
    std::filesystem::remove("Ostra.ini");
    std::filesystem::create_directories("Ostra.ini/inside");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(App::Exit(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              ProgramSays("cannot read ./Ostra.ini: Not a regular file; it is left as it is\n"));
    EXPECT_TRUE(std::filesystem::is_directory("Ostra.ini/inside"));
}

// Under "-autorun" a TOS that cannot be used is told on standard error; the
// processor then fails and the crash log is written. Without "-autorun" the
// menu shows it, and nothing is printed.
TEST_F(RunStateTest, AnAutorunStartWithoutAUsableTosSaysSo) {
    // No image in the list (a listed file that is missing is dropped from
    // it): the default one, missing here.
    ScratchDir::Write("run.ini", SettingsText(""));
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(Start("-autorun run.ini").has_value());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, ProgramSays("the TOS image OstraDefault.ROM did not load: No such file or directory\n"));
    EXPECT_EQ(g_tosLoaded, 0);
    for (int i = 0; i < 200 && !ScratchDir::Exists(CrashLogPath); ++i) ASSERT_TRUE(Turns(1));
    EXPECT_TRUE(ScratchDir::Exists(CrashLogPath));
    App::Exit();

    RestoreProgramStart();
    WriteRom("odd.img", TosImage(0xFC0001, 64));  // a base the processor cannot fetch from
    ScratchDir::Write("run.ini", SettingsText("odd.img"));
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(Start("-autorun run.ini").has_value());
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, ProgramSays("the TOS image odd.img did not load: it is no TOS image this machine can use\n"));
    App::Exit();

    RestoreProgramStart();
    ScratchDir::Write("Ostra.ini", SettingsText(""));
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(Start("").has_value());
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_tosLoaded, 0);
}

}  // namespace
}  // namespace FrameTest
