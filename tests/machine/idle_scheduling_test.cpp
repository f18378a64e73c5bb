// The scheduler's shortcuts for an idle machine change nothing: programs run
// frame by frame with the shortcuts on and off, and every interrupt raised
// (its cycle and kind), every timer's state at each frame end and the
// programs' own results must agree, and agree with the values the machine
// gave before the shortcuts existed.
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>

#include "tests/machine/frame_fixture.h"

#ifndef OSTRA_MACHINE_ROM_DIR
#error "OSTRA_MACHINE_ROM_DIR names the folder of the scheduler's test programs"
#endif

namespace FrameTest {
namespace {

// An interrupt raised, with the times and the line state the scheduler had.
struct Step {
    int32_t frame, cycle, kind;
    int32_t scanLine, nextLineTime, hblTime, vblTime, keyboardEventTime, displayEnabled, topBorderOpen;
    bool operator==(const Step&) const = default;
};

// What a run showed: every interrupt raised, and at each frame end the timers
// and the MFP's interrupt registers.
struct Trace {
    std::vector<Step> interrupts;
    std::vector<int32_t> frameEnds;
    uint64_t hash = 1469598103934665603ull;
    void Mix(uint32_t v) {
        for (int i = 0; i < 4; ++i) hash = (hash ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
};

class IdleSchedulingTest : public FrameFixture {
protected:
    void TearDown() override {
        g_schedulerShortcuts = true;
        FrameFixture::TearDown();
    }

    // The main loop's frame, as the program runs it, noting each interrupt.
    static void RunFrameNoting(int32_t frame, Trace& trace) {
        auto next = [&] {
            const int32_t n = EventScheduler::Next();
            if (g_interruptRaised) {
                trace.interrupts.push_back({frame, g_cpu.odometer, g_lastEventKind, g_scanLine, g_nextLineTime,
                                            g_hblTime, g_vblTime, g_keyboardEventTime, g_displayEnabled,
                                            g_topBorderOpen});
            }
            return n;
        };
        for (int32_t n = next(); n != -1; n = next()) {
            if (n != 0) {
                ASSERT_EQ(Cpu::Execute(n), ExecuteNormal);
            }
            Mfp68901::AdvanceTimers(g_cpu.odometer);
        }
        for (const MfpTimer& t : g_mfpTimers)
            for (int32_t v : {t.control, t.counter, t.reload, t.lastUpdate, t.remainder, t.hitZero})
                trace.frameEnds.push_back(v);
        for (int o : {MfpReg::Ipra, MfpReg::Iprb, MfpReg::Isra, MfpReg::Isrb}) trace.frameEnds.push_back(g_mfpRegs[o]);
        trace.frameEnds.push_back(g_cpu.odometer);
    }

    template <typename T>
    static void Put(std::ofstream& out, const std::vector<T>& v) {
        const uint64_t count = v.size();
        out.write(reinterpret_cast<const char*>(&count), sizeof count);
        out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(count * sizeof(T)));
    }
    template <typename T>
    static void Get(std::ifstream& in, std::vector<T>& v) {
        uint64_t count = 0;
        in.read(reinterpret_cast<char*>(&count), sizeof count);
        v.resize(in ? count : 0);
        in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
    }

    // Runs the program in a child process, so that both runs start from the
    // same state of everything a start-up does not set, and reads its trace.
    Trace Run(const std::string& rom, int frames, bool shortcuts) {
        const std::string file = shortcuts ? "trace-fast" : "trace-slow";
        const pid_t child = fork();
        if (child == 0) {
            std::ofstream out(file, std::ios::binary);
            const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
            const int before = result.total_part_count();
            const Trace t = RunHere(rom, frames, shortcuts);
            bool ok = true;
            for (int i = before; i < result.total_part_count(); ++i) ok = ok && !result.GetTestPartResult(i).failed();
            Put(out, t.interrupts);
            Put(out, t.frameEnds);
            out.close();
            _exit(ok && out ? 0 : 1);
        }
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed in its process";
        Trace t;
        std::ifstream in(file, std::ios::binary);
        Get(in, t.interrupts);
        Get(in, t.frameEnds);
        EXPECT_TRUE(in) << "the run's trace is short";
        for (const Step& s : t.interrupts)
            for (int32_t v : {s.frame, s.cycle, s.kind, s.scanLine, s.nextLineTime, s.hblTime, s.vblTime,
                              s.keyboardEventTime, s.displayEnabled, s.topBorderOpen})
                t.Mix(static_cast<uint32_t>(v));
        for (int32_t v : t.frameEnds) t.Mix(static_cast<uint32_t>(v));
        return t;
    }

    Trace RunHere(const std::string& rom, int frames, bool shortcuts) {
        Trace trace;
        ScratchDir::Write("run.ini", SettingsText(rom));
        EXPECT_FALSE(Start("-autorun run.ini").has_value());
        EXPECT_EQ(g_runState, RunState::Running);
        g_schedulerShortcuts = shortcuts;
        for (int32_t f = 0; f < frames && !::testing::Test::HasFatalFailure(); ++f) RunFrameNoting(f, trace);
        for (uint32_t a = Mailbox; a < Mailbox + 64; a += 4) trace.frameEnds.push_back(static_cast<int32_t>(Long(a)));
        return trace;
    }
};

struct ProgramCase {
    const char* rom;  // the image's file name without ".img"
    const char* dir;
    int frames;
    size_t interrupts;
    uint64_t hash;  // as the machine gave it before the shortcuts
};

TEST_F(IdleSchedulingTest, ShortcutsChangeNoInterruptNorAnyTimer) {
    const ProgramCase cases[] = {
        {"idle_timers", OSTRA_MACHINE_ROM_DIR, 40, 5480, 5814469615099371779ull},
        {"timer_d_serial", OSTRA_TEST_ROM_DIR, 30, 1070, 8656120344259937465ull},
        {"stop_vbl", OSTRA_TEST_ROM_DIR, 10, 11, 5905196096843238823ull},
        {"mfp_timers", OSTRA_TEST_ROM_DIR, 10, 2257, 12468307972688817314ull},
        // A real operating system's start-up to its desktop.
        {"etos256uk", OSTRA_SHARED_DIR "/emutos", 1500, 7615, 9204051328365475808ull},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.rom);
        const std::string rom = std::string(c.dir) + "/" + c.rom + ".img";
        if (!std::ifstream(rom)) {
            std::printf("skipped: %s is missing\n", rom.c_str());
            continue;
        }
        const Trace slow = Run(rom, c.frames, false);
        const Trace fast = Run(rom, c.frames, true);
        ASSERT_FALSE(HasFatalFailure());
        for (size_t i = 0; i < std::min(slow.interrupts.size(), fast.interrupts.size()); ++i) {
            const Step &a = slow.interrupts[i], &b = fast.interrupts[i];
            ASSERT_EQ(a, b) << "interrupt " << i << ": kind " << a.kind << " at frame " << a.frame << " cycle "
                            << a.cycle << " line " << a.scanLine << " without the shortcuts, kind " << b.kind
                            << " at frame " << b.frame << " cycle " << b.cycle << " line " << b.scanLine
                            << " with them";
        }
        EXPECT_EQ(slow.interrupts.size(), fast.interrupts.size());
        EXPECT_EQ(slow.frameEnds.size(), fast.frameEnds.size());
        for (size_t i = 0; i < std::min(slow.frameEnds.size(), fast.frameEnds.size()); ++i) {
            ASSERT_EQ(slow.frameEnds[i], fast.frameEnds[i])
                << "frame-end value " << i << " of " << slow.frameEnds.size();
        }
        EXPECT_EQ(slow.interrupts.size(), c.interrupts);
        EXPECT_EQ(slow.hash, c.hash) << std::hex << slow.hash;
    }
}

}  // namespace
}  // namespace FrameTest
