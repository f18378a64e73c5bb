// Test bench for the machine entry, the run states and the scheduler: every
// test starts from the values a fresh program starts with, in a scratch
// working directory, with a host that records what the machine asked of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "cpu/cpu.h"
#include "host/headless_host.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/io_registers.h"
#include "machine/machine_reset.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "debugger/stop_settings.h"
#include "floppy/fdc.h"
#include "input/keyboard_processor.h"
#include "input/host_input.h"
#include "ui/main_window.h"
#include "ui/section_profiler.h"
#include "video/shifter.h"
#include "video/frame_renderer.h"
#include "video/video_counter.h"
#include "machine/timed_events.h"
#include "sound/audio_device.h"
#include "sound/drive_noise.h"
#include "tests/config/scratch_dir.h"

#ifndef OSTRA_TEST_ROM_DIR
#error "OSTRA_TEST_ROM_DIR names the folder of the assembled test programs"
#endif

namespace FrameTest {

// The start-up calibrates the profilers' counter over one second of a real
// clock; the tests' clock lets that second pass at once.
inline uint32_t InstantSecondMs() {
    static uint32_t ms = 0;
    return ms += 1000;
}

// A headless host that notes every call the machine makes of it (but the
// per-turn message pump) and can refuse the device set-ups.
class RecordingHost : public HeadlessHost {
public:
    std::vector<std::string> calls;
    bool failDisplay = false;
    bool failInput = false;
    bool failAudio = false;
    MessageAnswer answer = MessageAnswer::No;

    MessageAnswer ShowMessage(const char* text, const char* caption, MessageButtons buttons,
                              MessageIcon icon) override {
        calls.push_back(std::string("message ") + caption + ": " + text);
        HeadlessHost::ShowMessage(text, caption, buttons, icon);
        return buttons == MessageButtons::YesNo ? answer : MessageAnswer::Ok;
    }
    RecordingHost() {
        display.log = [this](const std::string& what) { calls.push_back(what); };
    }
    bool CreateMainWindow(bool fullscreen, const char* title) override {
        calls.push_back(fullscreen ? "window fullscreen" : "window");
        return HeadlessHost::CreateMainWindow(fullscreen, title);
    }
    DisplayBackend* Display() override {
        calls.push_back("display");
        return failDisplay ? nullptr : HeadlessHost::Display();
    }
    InputBackend* Input() override {
        calls.push_back("input");
        if (failInput) input.failStep = InputSetupStep::CreateInput;
        input.log = [this](const std::string& what) { calls.push_back(what); };
        return &input;
    }
    AudioDevice* AudioOutput() override { return &audio; }

private:
    bool Note(const char* what, bool ok) {
        calls.push_back(what);
        return ok;
    }

    // A sound device that notes its opening and closing and never plays.
    class NotingAudio : public AudioDevice {
    public:
        explicit NotingAudio(RecordingHost& host) : host_(host) {}
        bool Open(AudioRing*) override { return host_.Note("audio", !host_.failAudio); }
        void Close() override { host_.calls.push_back("release audio"); }
        void Pause(bool) override {}
        void Lock() override {}
        void Unlock() override {}
        bool Lost() override { return false; }

    private:
        RecordingHost& host_;
    };
    NotingAudio audio{*this};
};

// The values a fresh program starts with, for everything the entry, the run
// states and the scheduler read before writing.
inline void RestoreProgramStart() {
    g_runState = RunState::Shutdown;
    g_runStateEntered = -1;
    g_autorun = 0;
    g_debugEnabled = 0;
    g_autorunPath[0] = '\0';
    g_startupSteps = {AllocateEmulatedMemory, KeyboardProcessor::Init};
    g_lastEventKind = 0;
    g_keyboardEventTime = 5013;
    g_vblTime = 80;
    g_hblTime = 16;
    g_frameNumber = 330;
    g_scanLine = 0;
    g_nextLineTime = 0;
    g_startRowToggle = 0;
    g_displayEnabled = g_topBorderOpen = g_bottomBorderOpen = 0;
    g_menuPage = MenuPageDisk;
    g_currentPage = MenuClosed;
    g_profilerClock = {HardwareProfilerClock.ticks, InstantSecondMs};
    g_breakpointCount = 0;
    g_runToAddress = -1;
    g_cycleLimit = -1;
    std::memset(g_breakOnIrq, 0, sizeof g_breakOnIrq);
    g_fdc = {};
    g_fdcPendingDmaAddress = -1;
    g_cpu.odometer = 0;
    g_cpu.stopAndPending = 0;
    g_mfpRegs.fill(0xFF);
    for (int o = 0x01; o <= 0x2f; o += 2) g_mfpRegs[o] = 0;
    g_shifterRegs[0x0a] = 0;
    VideoCounter::ResetLineWindows();
    GlobalObjects::Destroy();
    GlobalObjects::Construct();
}

inline std::string RomPath(const std::string& name) { return std::string(OSTRA_TEST_ROM_DIR) + "/" + name + ".img"; }

// Skips the calling test while the processor core still lacks an
// instruction that the program's code uses.
inline std::string MissingInstructions(const std::string& rom) {
    Cpu::BuildOpcodeTable();
    std::ifstream in(std::string(OSTRA_TEST_ROM_DIR) + "/" + rom + ".ops");
    std::string word, missing;
    while (in >> word) {
        const unsigned op = std::stoul(word, nullptr, 16);
        if (g_opcodeTable[op] == &Cpu::UnbuiltInstruction) missing += " " + word;
    }
    return missing;
}

#define SKIP_WITHOUT_INSTRUCTIONS(rom)                                                                \
    do {                                                                                              \
        const std::string missing = FrameTest::MissingInstructions(rom);                              \
        if (!missing.empty()) GTEST_SKIP() << "the processor core has no handler yet for" << missing; \
    } while (0)

// An INI settings file (for "-autorun" or as ./Ostra.ini) with the given TOS
// image active and no questions asked.
inline std::string SettingsText(const std::string& tos, const std::string& extraMachine = "") {
    std::string text = "[Graphics]\nbAskFullscreen=0\n[Machine]\nRAMSize=2\nMachine=0\n" + extraMachine + "[ROMS]\n";
    if (!tos.empty()) text += "Count=1\nROM0=" + tos + "\nActive0=1\n";
    return text;
}

class FrameFixture : public ::testing::Test {
protected:
    ScratchDir dir;
    RecordingHost host;

    void SetUp() override { RestoreProgramStart(); }
    void TearDown() override {
        if (g_memoryBlock != nullptr) App::Shutdown();
        g_host = nullptr;
    }

    // Runs the start-up with the given command line.
    std::optional<int> Start(const std::string& commandLine, Host* on = nullptr) {
        std::string line = commandLine;
        return App::Startup(on != nullptr ? on : &host, line.data());
    }
    // Starts a test program under "-autorun": the emulation runs at once.
    void StartRom(const std::string& rom, Host* on = nullptr) {
        ScratchDir::Write("run.ini", SettingsText(RomPath(rom)));
        ASSERT_FALSE(Start("-autorun run.ini", on).has_value());
        ASSERT_EQ(g_runState, RunState::Running);
    }
    // Runs main-loop turns; false when the loop ended.
    bool Turns(int n) {
        for (int i = 0; i < n; ++i)
            if (!App::RunTurn()) return false;
        return true;
    }

    static uint32_t Long(uint32_t a) {
        return (uint32_t{StByte(g_ramBase, a)} << 24) | (uint32_t{StByte(g_ramBase, a + 1)} << 16) |
               (uint32_t{StByte(g_ramBase, a + 2)} << 8) | StByte(g_ramBase, a + 3);
    }
    static constexpr uint32_t Mailbox = 0x800;
};

}  // namespace FrameTest
