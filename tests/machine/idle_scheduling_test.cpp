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

// A call's cycle and the scheduler's state it left.
struct Call {
    int32_t frame, cycle, kind, scanLine, nextLineTime, hblTime, keyboardEventTime;
    bool operator==(const Call&) const = default;
    bool Before(const Call& c) const { return frame < c.frame || (frame == c.frame && cycle < c.cycle); }
    bool SameCycle(const Call& c) const { return frame == c.frame && cycle == c.cycle; }
};

// What a run showed: every interrupt raised, and at each frame end the timers
// and the MFP's interrupt registers (and, when asked for, every call).
struct Trace {
    std::vector<Step> interrupts;
    std::vector<int32_t> frameEnds;
    std::vector<Call> calls;
    uint64_t hash = 1469598103934665603ull;
    void Mix(uint32_t v) {
        for (int i = 0; i < 4; ++i) hash = (hash ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
};

class IdleSchedulingTest : public FrameFixture {
protected:
    void TearDown() override {
        g_schedulerShortcuts = true;
        s_noteKeyboard = false;
        FrameFixture::TearDown();
    }

    // Both runs of the program, compared interrupt by interrupt and value by
    // value at the frames' ends.
    void ExpectShortcutsChangeNothing(const Trace& slow, const Trace& fast) {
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
    }

    // The program `name` from `dir` run both ways; false when it is missing.
    bool RunWithAndWithoutShortcuts(const char* dir, const char* name, int frames, Trace& slow, Trace& fast) {
        const std::string rom = std::string(dir) + "/" + name + ".img";
        if (!std::ifstream(rom)) {
            std::printf("skipped: %s is missing\n", rom.c_str());
            return false;
        }
        slow = Run(rom, frames, false);
        fast = Run(rom, frames, true);
        return true;
    }

    // On: the keyboard processor's clock is noted too, at each interrupt
    // and each frame's end, and so is every call.
    static inline bool s_noteKeyboard = false;

    // The main loop's frame, as the program runs it, noting each interrupt.
    static void RunFrameNoting(int32_t frame, Trace& trace) {
        auto next = [&] {
            const int32_t cycle = g_cpu.odometer;
            const int32_t n = EventScheduler::Next();
            if (s_noteKeyboard)
                trace.calls.push_back(
                    {frame, cycle, g_lastEventKind, g_scanLine, g_nextLineTime, g_hblTime, g_keyboardEventTime});
            if (g_interruptRaised) {
                trace.interrupts.push_back({frame, g_cpu.odometer, g_lastEventKind, g_scanLine, g_nextLineTime,
                                            g_hblTime, g_vblTime, g_keyboardEventTime, g_displayEnabled,
                                            g_topBorderOpen});
                if (s_noteKeyboard) trace.frameEnds.push_back(g_keyboardTime);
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
        if (s_noteKeyboard) {
            trace.frameEnds.push_back(g_keyboardTime);
            trace.frameEnds.push_back(g_keyboardEventTime);
        }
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
            Put(out, t.calls);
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
        Get(in, t.calls);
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
        Trace slow, fast;
        if (!RunWithAndWithoutShortcuts(c.dir, c.rom, c.frames, slow, fast)) continue;
        ASSERT_FALSE(HasFatalFailure());
        ExpectShortcutsChangeNothing(slow, fast);
        if (HasFatalFailure()) return;
        EXPECT_EQ(slow.interrupts.size(), c.interrupts);
        EXPECT_EQ(slow.hash, c.hash) << std::hex << slow.hash;
    }
}

// A stopped processor's long slices also go over the keyboard processor's
// catch-ups: each one still runs to the cycle of the call it belonged to,
// so the keyboard processor's clock at every interrupt and every frame's
// end, the bytes it sends (a status reply every frame, some of them held
// back by a channel in service) and every call still made come out as with
// a call for each catch-up.
TEST_F(IdleSchedulingTest, ShortcutsKeepTheKeyboardProcessorsCatchUps) {
    const struct {
        const char* rom;
        const char* dir;
        int frames;
    } cases[] = {
        {"idle_keyboard", OSTRA_MACHINE_ROM_DIR, 60},
        {"timer_d_serial", OSTRA_TEST_ROM_DIR, 30},
        {"etos256uk", OSTRA_SHARED_DIR "/emutos", 400},
    };
    s_noteKeyboard = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rom);
        Trace slow, fast;
        if (!RunWithAndWithoutShortcuts(c.dir, c.rom, c.frames, slow, fast)) continue;
        ASSERT_FALSE(HasFatalFailure());
        // Every call made with the shortcuts is one made without them: the
        // calls at each cycle are the last ones made there without them.
        EXPECT_LT(fast.calls.size(), slow.calls.size()) << "the long slices go over the calls";
        size_t i = 0;
        for (size_t f = 0; f < fast.calls.size();) {
            const Call& first = fast.calls[f];
            size_t fastEnd = f;
            while (fastEnd < fast.calls.size() && fast.calls[fastEnd].SameCycle(first)) ++fastEnd;
            while (i < slow.calls.size() && slow.calls[i].Before(first)) ++i;
            size_t slowEnd = i;
            while (slowEnd < slow.calls.size() && slow.calls[slowEnd].SameCycle(first)) ++slowEnd;
            ASSERT_LE(fastEnd - f, slowEnd - i)
                << "calls at frame " << first.frame << " cycle " << first.cycle << " without the shortcuts";
            for (size_t k = f, j = slowEnd - (fastEnd - f); k < fastEnd; ++k, ++j) {
                const Call &a = fast.calls[k], &b = slow.calls[j];
                ASSERT_EQ(a, b) << "the call at frame " << a.frame << " cycle " << a.cycle << ": kind " << a.kind
                                << " line " << a.scanLine << " at " << a.nextLineTime << " blank " << a.hblTime
                                << " keyboard " << a.keyboardEventTime << " with the shortcuts, kind " << b.kind
                                << " line " << b.scanLine << " at " << b.nextLineTime << " blank " << b.hblTime
                                << " keyboard " << b.keyboardEventTime << " without";
            }
            f = fastEnd;
            i = slowEnd;
        }
        ExpectShortcutsChangeNothing(slow, fast);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace FrameTest
