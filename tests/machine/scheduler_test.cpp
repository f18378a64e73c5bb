// The event scheduler on its own: the processor is played by adding each
// budget to the cycle count, so the scheduler's own decisions show.
#include <algorithm>
#include <functional>

#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

class SchedulerTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        ASSERT_TRUE(AllocateEmulatedMemory());
        BuildRegionLists();
        SetRamSize(2);
        Cpu::BuildOpcodeTable();
        ResetMachine(true);
        g_cpu.sr = 0x2700;
    }
    void TearDown() override {
        FreeEmulatedMemory();
        FrameFixture::TearDown();
    }

    // Nothing is due before cycle 150000 but what the test arms.
    static void Quiet(int32_t now) {
        g_cpu.odometer = now;
        g_cpu.stopAndPending = 0;
        g_scanLine = LinesPerFrame;
        g_vblTime = g_hblTime = g_keyboardEventTime = 150000;
    }

    // Runs to the end of the current frame with the budgets spent as plain time.
    static void RunFrameWithoutProcessor(const std::function<void()>& beforeEachCall = {}) {
        for (;;) {
            if (beforeEachCall) beforeEachCall();
            const int32_t n = EventScheduler::Next();
            if (n == -1) return;
            g_cpu.odometer += n > 0 ? n : 4;
            Mfp68901::AdvanceTimers(g_cpu.odometer);
        }
    }
};

TEST_F(SchedulerTest, BudgetIsTheDistanceRoundedUpToFourCycles) {
    const struct { int32_t ahead, budget; } cases[] = {{1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {513, 516}};
    for (const auto& c : cases) {
        Quiet(1000);
        g_hblTime = 1000 + c.ahead;
        EXPECT_EQ(EventScheduler::Next(), c.budget) << c.ahead << " cycles ahead";
        EXPECT_EQ(g_lastEventKind, EventKind::Hbl);
        EXPECT_FALSE(g_interruptRaised);
    }
}

TEST_F(SchedulerTest, EqualTimesGoToTheSourceTestedFirst) {
    Quiet(1000);
    g_vblTime = g_hblTime = 1008;
    EXPECT_EQ(EventScheduler::Next(), 8);
    EXPECT_EQ(g_lastEventKind, EventKind::Vbl);
}

// Every two sources due at the same cycle, with no channel held and with one
// held back (every source then is asked in turn): the earlier source in the
// scheduler's order names the event.
TEST_F(SchedulerTest, EqualTimesGoToTheEarlierSourceWithOrWithoutAHeldChannel) {
    using namespace MfpReg;
    enum Source { LineEnd, TimerB, TimerA, Floppy, Keyboard, TimerC, TimerD, Vbl, Hbl, SourceCount };
    const int32_t kinds[SourceCount] = {EventKind::TimerB, EventKind::TimerB, EventKind::TimerA,
                                        EventKind::Fdc,    EventKind::Acia,   EventKind::TimerC,
                                        EventKind::TimerD, EventKind::Vbl,    EventKind::Hbl};
    // Timer index, enable register and bit, control register and value, data register.
    struct TimerSetup {
        int timer, enableReg;
        uint8_t bit;
        int controlReg;
        uint8_t control;
        int dataReg;
    };
    const auto TimerOf = [](int source) -> const TimerSetup* {
        static const TimerSetup timers[] = {{1, Iera, 0x01, Tbcr, 0x01, Tbdr},
                                            {0, Iera, 0x20, Tacr, 0x01, Tadr},
                                            {2, Ierb, 0x20, Tcdcr, 0x10, Tcdr},
                                            {3, Ierb, 0x10, Tcdcr, 0x01, Tddr}};
        switch (source) {
            case TimerB: return &timers[0];
            case TimerA: return &timers[1];
            case TimerC: return &timers[2];
            case TimerD: return &timers[3];
            default: return nullptr;
        }
    };
    constexpr int32_t Now = 1000;
    for (bool held : {false, true}) {
        for (int first = 0; first < SourceCount; ++first) {
            for (int second = first + 1; second < SourceCount; ++second) {
                SCOPED_TRACE(testing::Message()
                             << "sources " << first << " and " << second << (held ? ", a channel held" : ""));
                Mfp68901::Reset();
                Quiet(Now);
                g_fdc.pendingEvent = FdcEventNone;
                // Timers at data 7 on the 4 prescaler underflow together.
                uint8_t tcdcr = 0;
                int32_t at = Now + 40;
                for (int source : {first, second}) {
                    if (const TimerSetup* t = TimerOf(source)) {
                        g_mfpRegs[t->enableReg] |= t->bit;
                        Mfp68901::WriteRegister(t->dataReg, 7, Now);
                        if (t->controlReg == Tcdcr) tcdcr |= t->control;
                        Mfp68901::WriteRegister(t->controlReg, t->controlReg == Tcdcr ? tcdcr : t->control, Now);
                        at = MfpTimer::NextEvent(t->timer, Now);
                    }
                }
                ASSERT_GT(at, Now + 8);
                for (int source : {first, second}) {
                    switch (source) {
                        case LineEnd:
                            g_scanLine = 100;
                            g_nextLineTime = 0;
                            g_nextLineTime = at - EventScheduler::LineEventTime(100);
                            break;
                        case Floppy:
                            g_fdc.pendingEvent = FdcEventMotorOff;
                            g_fdc.pendingTime = at;
                            break;
                        case Keyboard: g_keyboardEventTime = at; break;
                        case Vbl: g_vblTime = at; break;
                        case Hbl: g_hblTime = at; break;
                        default: break;
                    }
                }
                if (held) {
                    // The serial line pending, enabled and unmasked, held back by a channel in service.
                    g_mfpRegs[Ierb] |= 0x40;
                    g_mfpRegs[Imrb] |= 0x40;
                    g_mfpRegs[Iprb] |= 0x40;
                    g_mfpRegs[Isra] = 0x80;
                }
                EXPECT_EQ(EventScheduler::Next(), (at - Now + 3) & ~3);
                EXPECT_FALSE(g_interruptRaised);
                EXPECT_EQ(g_lastEventKind, kinds[first]);
                g_fdc.pendingEvent = FdcEventNone;
            }
        }
    }
}

TEST_F(SchedulerTest, KeyboardBehindGivesADueBudgetWithoutAnInterrupt) {
    Quiet(1000);
    const int32_t step = static_cast<int32_t>(KeyboardProcessor::RunUntil() * CpuCyclesPerKeyboardCycle);
    g_keyboardEventTime = 1000 - 3 * step;
    const int32_t n = EventScheduler::Next();
    EXPECT_LE(n, 0);
    EXPECT_EQ(n, (-2 * step + 3) & ~3);
    EXPECT_EQ(g_keyboardEventTime, 1000 - 2 * step);  // one step per call
    EXPECT_EQ(g_lastEventKind, EventKind::Acia);
    EXPECT_FALSE(g_interruptRaised);
}

TEST_F(SchedulerTest, FrameEndRebasesEveryFrameRelativeTime) {
    g_cpu.odometer = CyclesPerFrame + 12;
    g_vblTime = 80;  // due, but the frame end comes first
    g_hblTime = CyclesPerFrame + 16;
    g_keyboardEventTime = CyclesPerFrame + 44;
    g_keyboardTime = 700000;
    g_frameNumber = 400;
    g_scanLine = 200;
    g_fdc.pendingEvent = FdcEventMotorOff;
    g_fdc.pendingTime = CyclesPerFrame + 500;
    g_videoBase = 0x78000;
    for (uint32_t a = 0; a < ScreenCopyBytes; a += 2) SetStByte(g_ramBase, 0x78000 + a, static_cast<uint8_t>(a >> 1));
    g_displayEnabled = g_topBorderOpen = g_bottomBorderOpen = 1;

    EXPECT_EQ(EventScheduler::Next(), -1);
    EXPECT_EQ(g_lastEventKind, EventKind::FrameEnd);
    EXPECT_EQ(g_cpu.odometer, 12);
    EXPECT_EQ(g_vblTime, 80);
    EXPECT_EQ(g_hblTime, 16);
    EXPECT_EQ(g_keyboardEventTime, 44);
    EXPECT_EQ(g_keyboardTime, 700000 - KeyboardUnitsPerFrame);
    EXPECT_EQ(g_fdc.pendingTime, 500);
    EXPECT_EQ(g_frameNumber, 401);
    EXPECT_EQ(g_nextLineTime, g_lineTimeJitter[400 % 33]);
    EXPECT_EQ(g_scanLine, 0);
    EXPECT_EQ(g_displayEnabled + g_topBorderOpen + g_bottomBorderOpen, 0);
    EXPECT_EQ(g_videoCounter, 0x78000);
    EXPECT_EQ(std::memcmp(g_screenCopy, g_ramBase + 0x78000, ScreenCopyBytes), 0);
    for (const MemoryRegion* window : {&g_writeByteRegions[0], &g_writeWordRegions[0]}) {
        EXPECT_EQ(window->first, 0x78000u);
        EXPECT_EQ(window->last, 0x87FFFu);
    }
    EXPECT_EQ(g_videoEvents[0].delta, VideoListEnd);  // the ended, empty list
    EXPECT_EQ(g_videoEventWrite, g_videoEvents);
    EXPECT_EQ(g_ymEvents[0].delta, YmListEnd);
    EXPECT_EQ(g_ymEventWrite, g_ymEvents);
}

TEST_F(SchedulerTest, EndOfLineEventsFollowTheJitterTable) {
    RunFrameWithoutProcessor();
    const int32_t f = g_frameNumber;
    std::vector<int32_t> seen(LinesPerFrame, -1);
    RunFrameWithoutProcessor([&] {
        if (g_scanLine < LinesPerFrame && seen[g_scanLine] < 0)
            seen[g_scanLine] = EventScheduler::LineEventTime(g_scanLine);
    });
    for (int32_t line = 0; line < LinesPerFrame; ++line) {
        const int32_t expected = 416 + 512 * line + g_lineTimeJitter[(f - 1) % 33] + g_lineTimeJitter[(f - line) % 33];
        ASSERT_EQ(seen[line], expected) << "line " << line;
    }
    EXPECT_EQ(g_scanLine, 0);
}

// A stopped processor that holds a horizontal blank request, in a frame
// whose only other events are far ahead.
void StoppedAndQuiet() {
    g_cpu.odometer = 2000;
    g_cpu.pc = 0x1000;
    g_cpu.stopAndPending = 1 | (1 << 2);
    g_scanLine = 3;
    g_nextLineTime = 3 * CyclesPerLine;  // line 3 ends near cycle 1950
    g_hblTime = 2100;
    g_vblTime = g_keyboardEventTime = 40000;
    g_displayEnabled = g_topBorderOpen = g_bottomBorderOpen = 0;
}

struct CallState {
    int32_t cycle, kind, scanLine, nextLineTime, hblTime, topBorderOpen, displayEnabled;
    bool operator==(const CallState&) const = default;
};

// Every call to cycle 40000; a `step` above 0 lets only that many cycles pass
// per call, as a debugger does, else each budget passes whole.
std::vector<CallState> CallsToTheKeyboardEvent(bool shortcuts, int32_t step) {
    g_schedulerShortcuts = shortcuts;
    StoppedAndQuiet();
    std::vector<CallState> calls;
    while (g_cpu.odometer < 40000) {
        const int32_t n = EventScheduler::Next();
        calls.push_back({g_cpu.odometer, g_lastEventKind, g_scanLine, g_nextLineTime, g_hblTime, g_topBorderOpen,
                         g_displayEnabled});
        g_cpu.odometer += step > 0 ? step : std::max(n, 4);
        Mfp68901::AdvanceTimers(g_cpu.odometer);
    }
    g_schedulerShortcuts = true;
    return calls;
}

// Every call made with the shortcuts finds the state that the last call at
// its cycle found without them.
void ExpectEveryFastCallAsSlow(const std::vector<CallState>& fast, const std::vector<CallState>& slow) {
    size_t s = 0;
    for (const CallState& f : fast) {
        while (s < slow.size() && slow[s].cycle < f.cycle) ++s;
        ASSERT_LT(s, slow.size()) << "no call at cycle " << f.cycle << " without the shortcuts";
        // Among the calls at one cycle, the last one's state.
        while (s + 1 < slow.size() && slow[s + 1].cycle == f.cycle) ++s;
        ASSERT_EQ(f, slow[s]) << "call at cycle " << f.cycle;
    }
}

// The calls that a stopped processor's long slice goes over leave their work
// to the call at its end: every call still made finds the state the calls
// of short slices had made, and a call at any other cycle finds it untouched.
TEST_F(SchedulerTest, AStoppedProcessorsLongSliceKeepsEveryCallsState) {
    for (int32_t step : {0, 4}) {
        SCOPED_TRACE(step);
        const std::vector<CallState> slow = CallsToTheKeyboardEvent(false, step);
        const std::vector<CallState> fast = CallsToTheKeyboardEvent(true, step);
        if (step > 0) {
            EXPECT_EQ(fast, slow);
            continue;
        }
        EXPECT_LT(fast.size() * 10, slow.size()) << "the long slices go over the ends of lines and the blanks";
        ExpectEveryFastCallAsSlow(fast, slow);
        if (HasFatalFailure()) return;
    }
}

// A stopped processor's long slices from line `from` on, through the lines
// that change the border and display flags, over 40 lines; every call's state.
struct FlagLinesCase {
    int32_t from;
    uint8_t syncMode;  // the shifter's 0x0a: bit 1 closes the top border
    int32_t bottomBorderOpen, topBorderOpen, displayEnabled;
    int32_t hblBeforeLineEnd = -1;  // 0 and up: the blank that many cycles before the line's end
    int32_t keyboardAfter = -1;     // 0 and up: the first catch-up that many cycles after the start
};

std::vector<CallState> CallsFromLine(bool shortcuts, const FlagLinesCase& c) {
    g_schedulerShortcuts = shortcuts;
    StoppedAndQuiet();
    g_scanLine = c.from;
    g_nextLineTime = c.from * CyclesPerLine;
    g_cpu.odometer = c.from * CyclesPerLine + 50;
    g_hblTime =
        c.hblBeforeLineEnd < 0 ? g_cpu.odometer + 100 : EventScheduler::LineEventTime(c.from) - c.hblBeforeLineEnd;
    // The keyboard processor's catch-ups end the long slices every few lines,
    // at lines that differ from case to case; the blank ends the run.
    g_keyboardEventTime =
        g_cpu.odometer + (c.keyboardAfter < 0 ? 2 * CyclesPerLine + (c.from % 7) * 64 : c.keyboardAfter);
    g_vblTime = std::min(g_cpu.odometer + 40 * CyclesPerLine, CyclesPerFrame - 4);
    g_shifterRegs[0x0a] = c.syncMode;
    g_bottomBorderOpen = c.bottomBorderOpen;
    g_topBorderOpen = c.topBorderOpen;
    g_displayEnabled = c.displayEnabled;
    const int32_t end = g_vblTime;
    std::vector<CallState> calls;
    for (;;) {
        const int32_t n = EventScheduler::Next();
        calls.push_back({g_cpu.odometer, g_lastEventKind, g_scanLine, g_nextLineTime, g_hblTime, g_topBorderOpen,
                         g_displayEnabled});
        if (g_cpu.odometer >= end) break;
        g_cpu.odometer += std::max(n, 4);
        Mfp68901::AdvanceTimers(g_cpu.odometer);
    }
    g_schedulerShortcuts = true;
    g_shifterRegs[0x0a] = 0;
    return calls;
}

// The lines a long slice went over end all at once in the call at its end:
// each flag as the lines ending one by one leave it.
TEST_F(SchedulerTest, TheLinesALongSliceWentOverSetTheFlagsAsOneByOne) {
    const FlagLinesCase cases[] = {
        {0, 0, 0, 0, 0},   {0, 2, 0, 1, 1},   {32, 2, 0, 1, 0},  {33, 2, 0, 1, 0},  {33, 0, 0, 0, 0},
        {34, 0, 0, 1, 0},  {34, 0, 0, 0, 0},  {60, 0, 0, 0, 0},  {63, 2, 0, 0, 0},  {230, 0, 0, 0, 1},
        {262, 0, 0, 0, 1}, {263, 0, 0, 0, 1}, {264, 0, 1, 0, 1}, {290, 0, 1, 0, 1}, {275, 0, 1, 0, 0},
    };
    for (const FlagLinesCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from line " << c.from << ", mode " << int{c.syncMode} << ", bottom "
                                        << c.bottomBorderOpen << ", top " << c.topBorderOpen << ", display "
                                        << c.displayEnabled);
        const std::vector<CallState> slow = CallsFromLine(false, c);
        const std::vector<CallState> fast = CallsFromLine(true, c);
        ASSERT_LT(fast.size() * 4, slow.size()) << "the long slices go over the ends of lines";
        ExpectEveryFastCallAsSlow(fast, slow);
        if (HasFatalFailure()) return;
        ASSERT_EQ(fast.back(), slow.back());
    }
}

// Every call of the long slices from the case's line as with short slices,
// and far fewer of them.
void ExpectLongSlicesAsShort(const FlagLinesCase& c) {
    const std::vector<CallState> slow = CallsFromLine(false, c);
    const std::vector<CallState> fast = CallsFromLine(true, c);
    ASSERT_LT(fast.size() * 2, slow.size()) << "the long slices go over the ends of lines";
    ExpectEveryFastCallAsSlow(fast, slow);
}

// A held blank on the same 4-cycle step as a line's end, or just before
// it: the call there ends the line and moves the blank on at once.
TEST_F(SchedulerTest, LongSlicesOverHeldBlanksBesideTheLineEnds) {
    for (int32_t i = 0; i < 9 * 300; ++i) {
        const int32_t before = i % 9, keyboardAfter = 4 * (i / 9);
        SCOPED_TRACE(testing::Message() << before << " cycles before the line's end, catch-up after " << keyboardAfter);
        ExpectLongSlicesAsShort({100, 0, 0, 0, 1, before, keyboardAfter});
        if (HasFatalFailure()) return;
    }
}

// The held blank at every cycle of the line, the long slices ended by
// catch-ups at cycles off and on the 4-cycle grid: every call as with short
// slices.
TEST_F(SchedulerTest, LongSlicesWithTheHeldBlankAnywhereInTheLine) {
    for (int32_t before = 0; before < CyclesPerLine; ++before) {
        for (int32_t keyboardAfter : {13, 1030, 2049}) {
            SCOPED_TRACE(testing::Message()
                         << "blank " << before << " cycles before the line's end, catch-up after " << keyboardAfter);
            ExpectLongSlicesAsShort({150, 0, 0, 0, 1, before, keyboardAfter});
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(SchedulerTest, ASnapshotLoadedBeforeTheLongSliceEndsKeepsItsTimes) {
    StoppedAndQuiet();
    std::vector<uint8_t> chunk;
    {
        SnapshotStream s;
        ASSERT_TRUE(s.OpenMemory(&chunk, true));
        const int32_t scanLine = g_scanLine;
        g_scanLine = LinesPerFrame;  // no end of line left in this frame
        g_hblTime = 30000;
        ASSERT_TRUE(SaveTimingChunk(s));
        g_scanLine = scanLine;
        g_hblTime = 2100;
    }
    const int32_t n = EventScheduler::Next();
    ASSERT_GT(n, 2 * CyclesPerLine) << "one slice over several lines, not " << n << " kind " << g_lastEventKind;
    g_cpu.odometer += n;
    Mfp68901::AdvanceTimers(g_cpu.odometer);
    {
        SnapshotStream s;
        ASSERT_TRUE(s.OpenMemory(&chunk, false));
        ASSERT_TRUE(LoadTimingChunk(s));
    }
    EventScheduler::Next();
    EXPECT_EQ(g_scanLine, LinesPerFrame);
    EXPECT_EQ(g_hblTime, 30000);
}

struct TimerBCase {
    bool fiftyHz;
    bool bottomBorderOpen;
    int counts;
};

TEST_F(SchedulerTest, TimerBCountsTheDisplayedLines) {
    const TimerBCase cases[] = {{true, false, 200}, {false, false, 229}, {true, true, 247}, {false, true, 276}};
    for (const TimerBCase& c : cases) {
        SCOPED_TRACE(c.counts);
        RunFrameWithoutProcessor();  // to a frame start
        Mfp68901::WriteRegister(0x1b, 0, g_cpu.odometer);
        Mfp68901::WriteRegister(0x21, 0, g_cpu.odometer);  // 256 events per underflow
        Mfp68901::WriteRegister(0x1b, 8, g_cpu.odometer);  // event-count mode
        g_shifterRegs[0x0a] = c.fiftyHz ? 2 : 0;
        g_bottomBorderOpen = c.bottomBorderOpen;
        RunFrameWithoutProcessor();
        EXPECT_EQ(g_mfpTimers[1].counter, 256 - c.counts % 256);
    }
}

struct ChannelCase {
    const char* name;
    int pendingReg, enableReg, maskReg;
    uint8_t bit;
    int inServiceReg;
    uint8_t inServiceBit;  // set before the call, with VR bit 3
    int processorMask;
    int32_t raised;  // the kind, or -1 when the channel must wait
    int channel;
};

TEST_F(SchedulerTest, MfpChannelsAreHandedOverByLevelAndMask) {
    using namespace MfpReg;
    const ChannelCase cases[] = {
        {"timer A under mask 5", Ipra, Iera, Imra, 0x20, 0, 0, 5, EventKind::TimerA, 13},
        {"timer A held by mask 6", Ipra, Iera, Imra, 0x20, 0, 0, 6, -1, 13},
        {"timer D held by mask 7", Iprb, Ierb, Imrb, 0x10, 0, 0, 7, -1, 4},
        {"serial line under mask 7", Iprb, Ierb, Imrb, 0x40, 0, 0, 7, EventKind::Acia, 6},
        {"floppy line under mask 7", Iprb, Ierb, Imrb, 0x80, 0, 0, 7, EventKind::Fdc, 7},
        {"timer A waits while timer B is in service", Ipra, Iera, Imra, 0x20, Isra, 0x01, 3, -1, 13},
        {"timer C goes while the serial line is in service", Iprb, Ierb, Imrb, 0x20, Isrb, 0x40, 3, EventKind::TimerC,
         5},
        {"floppy line waits while it is in service", Iprb, Ierb, Imrb, 0x80, Isrb, 0x80, 3, -1, 7},
        {"serial line waits while the floppy line is in service", Iprb, Ierb, Imrb, 0x40, Isrb, 0x80, 3, -1, 6},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mfp68901::Reset();
        Quiet(1000);
        g_mfpRegs[Vr] = 0x48;
        g_mfpRegs[c.enableReg] = c.bit;
        g_mfpRegs[c.maskReg] = c.bit;
        g_mfpRegs[c.pendingReg] = c.bit;
        if (c.inServiceBit) g_mfpRegs[c.inServiceReg] = c.inServiceBit;
        g_cpu.sr = static_cast<uint16_t>(0x2000 | (c.processorMask << 8));
        const int32_t n = EventScheduler::Next();
        if (c.raised < 0) {
            EXPECT_GT(n, 0);
            EXPECT_FALSE(g_interruptRaised);
            EXPECT_EQ(g_mfpRegs[c.pendingReg] & c.bit, c.bit);  // still pending in the MFP
        } else {
            EXPECT_EQ(n, 0);
            EXPECT_TRUE(g_interruptRaised);
            EXPECT_EQ(g_lastEventKind, c.raised);
            EXPECT_EQ(g_mfpRegs[c.pendingReg] & c.bit, 0);
            EXPECT_NE(g_mfpRegs[c.pendingReg + 4] & c.bit, 0);  // in service (software end of interrupt)
            EXPECT_EQ(g_cpu.levelVectors[5], 0x40 | c.channel);
        }
    }
}

// A call that finds no channel held keeps the timers' next events from the
// call before while nothing they come from changes. A scripted run with
// timers underflowing, their counters read in the middle of slices, an
// enable switched, and calls now and then with no slice end before them (as
// a debugger's step makes them) gives every call the budget and the event
// it gives with every event worked out afresh.
TEST_F(SchedulerTest, TimerEventsKeptFromCallToCallAsWorkedOutAfresh) {
    using namespace MfpReg;
    struct CallResult {
        int32_t cycle, budget, kind;
        bool operator==(const CallResult&) const = default;
    };
    const auto Run = [](bool shortcuts) {
        g_schedulerShortcuts = shortcuts;
        Mfp68901::Reset();
        Quiet(1000);
        // Enabled but masked: the underflows set pending bits that no call
        // hands over, and the timers' events end the slices.
        Mfp68901::WriteRegister(Tadr, 7, 1000);
        Mfp68901::WriteRegister(Tcdr, 50, 1000);
        Mfp68901::WriteRegister(Tddr, 3, 1000);
        Mfp68901::WriteRegister(Iera, 0x20, 1000);
        Mfp68901::WriteRegister(Ierb, 0x20, 1000);
        Mfp68901::WriteRegister(Tacr, 0x01, 1000);
        Mfp68901::WriteRegister(Tcdcr, 0x11, 1000);
        std::vector<CallResult> calls;
        for (int i = 0; g_cpu.odometer < 140000; ++i) {
            const int32_t n = EventScheduler::Next();
            calls.push_back({g_cpu.odometer, n, g_lastEventKind});
            if (i % 7 == 3) {
                g_cpu.odometer += 4;  // no slice end noted
                continue;
            }
            g_cpu.odometer += std::max(n, 4);
            if (i % 11 == 5) Mfp68901::ReadRegister(Tadr, g_cpu.odometer - 2);
            if (i % 37 == 20) Mfp68901::WriteRegister(Ierb, (i / 37) % 2 ? 0x20 : 0x30, g_cpu.odometer - 2);
            Mfp68901::AdvanceTimers(g_cpu.odometer);
        }
        g_schedulerShortcuts = true;
        return calls;
    };
    const std::vector<CallResult> slow = Run(false), fast = Run(true);
    ASSERT_GT(slow.size(), 1000u);
    ASSERT_EQ(slow.size(), fast.size());
    for (size_t i = 0; i < slow.size(); ++i) {
        ASSERT_EQ(fast[i], slow[i]) << "call " << i << " at cycle " << slow[i].cycle << ": budget " << fast[i].budget
                                    << " kind " << fast[i].kind << " with the shortcuts, " << slow[i].budget << " kind "
                                    << slow[i].kind << " without";
    }
}

TEST_F(SchedulerTest, FloppyMotorStopsLongAfterTheCommandEnds) {
    g_driveNoiseChunk = nullptr;
    g_mfpRegs[MfpReg::Gpip] = 0xFF;
    g_fdc = {};
    g_fdc.pendingEvent = FdcEventDone;
    g_fdc.motorOn = 1;
    g_fdc.status = 0x80;
    g_fdc.completionStatus = 0x01;
    g_fdcPendingDmaAddress = 0x12345;
    ASSERT_GT(EventScheduler::Next(), 0);
    EXPECT_EQ(g_fdc.status, 0x01);
    EXPECT_EQ(g_fdc.dmaAddress, 0x12345);
    EXPECT_EQ(g_fdcPendingDmaAddress, -1);
    EXPECT_EQ(g_mfpRegs[MfpReg::Gpip] & 0x20, 0);     // the line is active
    EXPECT_EQ(g_mfpRegs[MfpReg::Iprb] & 0x80, 0x80);  // masked: latched pending
    EXPECT_EQ(g_fdc.pendingEvent, FdcEventMotorOff);

    // 14400000 cycles are 89 frames and 137216 cycles.
    for (int frame = 0; frame < 89; ++frame) RunFrameWithoutProcessor();
    EXPECT_EQ(g_fdc.pendingEvent, FdcEventMotorOff);
    EXPECT_EQ(g_fdc.pendingTime, 137216);
    RunFrameWithoutProcessor();
    EXPECT_EQ(g_fdc.pendingEvent, FdcEventNone);
    EXPECT_EQ(g_fdc.motorOn, 0);
    EXPECT_EQ(g_fdc.status, 0);
    EXPECT_EQ(g_mfpRegs[MfpReg::Iprb] & 0x80, 0);
    EXPECT_EQ(g_driveNoiseChunk, &g_driveNoiseStop);
    g_driveNoiseChunk = nullptr;
}

// The frame's sample count and whether the sound output paces the frame.
TEST_F(SchedulerTest, SampleCountAndPacing) {
    SoundRecorder recorder(&g_ym, true, true);  // waits for the chip: no file
    const struct {
        const char* name;
        bool fiftyHz, soundRecorder, movie, fullscreen;
        int32_t forceVblSync, fullSpeed;
        bool rightCtrl;
        int32_t samples;
        bool wait;
    } cases[] = {
        {"50 Hz", true, false, false, false, 0, 0, false, 882, true},
        {"60 Hz", false, false, false, false, 0, 0, false, 735, true},
        {"sound recorder at 60 Hz", false, true, false, false, 0, 0, false, 882, true},
        {"movie at 60 Hz, even with right Ctrl", false, false, true, false, 0, 1, true, 882, true},
        {"FullSpeed in a window", false, false, false, false, 0, 1, false, 882, false},
        {"FullSpeed in full screen", false, false, false, true, 0, 1, false, 735, true},
        {"ForceVBLSync in full screen", false, false, false, true, 1, 0, false, 882, false},
        {"ForceVBLSync in a window", false, false, false, false, 1, 0, false, 735, true},
        {"right Ctrl in a window", false, false, false, false, 0, 0, true, 882, false},
        {"right Ctrl in full screen", false, false, false, true, 0, 0, true, 882, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_frameIs50Hz = c.fiftyHz;
        g_soundRecorder = c.soundRecorder ? &recorder : nullptr;
        g_aviRecorder.recording = c.movie ? 1 : 0;
        bFullscreen = c.fullscreen;
        ForceVBLSync = c.forceVblSync;
        FullSpeed = c.fullSpeed;
        g_keyState[HostKey::RightControl] = c.rightCtrl ? 0x80 : 0;
        bool wait = !c.wait;
        EXPECT_EQ(EventScheduler::ChooseSampleCount(wait), c.samples);
        EXPECT_EQ(wait, c.wait);
    }
    g_soundRecorder = nullptr;
    g_aviRecorder.recording = 0;
    bFullscreen = false;
    ForceVBLSync = FullSpeed = 0;
    g_keyState[HostKey::RightControl] = 0;
    g_frameIs50Hz = true;
}

// The section timers run only while the profile line is shown, and the frame
// section that spans two frame ends is timed only from a start of its own:
// a profile line turned on late must not count the time it was off.
TEST_F(SchedulerTest, SectionTimersRunOnlyWhileTheProfileLineIsShown) {
    static uint32_t clockTicks = 0;
    const ProfilerClock saved = g_profilerClock;
    const uint32_t savedTicksPerMs = g_tscTicksPerMs;
    g_profilerClock = {[] { return clockTicks += 1000; }, saved.milliseconds};
    g_tscTicksPerMs = 1000;  // every reading of the counter moves it on 1 ms

    struct Counts {
        uint32_t start;
        int32_t samples;
    };
    auto counts = [] {
        std::vector<Counts> c;
        for (SectionProfiler* p : {&g_frameProfiler, &g_videoProfiler, &g_soundProfiler})
            c.push_back({p->startTick, p->sampleCount});
        return c;
    };
    bProfile = 0;
    const std::vector<Counts> before = counts();
    for (int i = 0; i < 3; ++i) {
        Quiet(0);
        g_cpu.odometer = CyclesPerFrame - 4;
        RunFrameWithoutProcessor();
    }
    const std::vector<Counts> after = counts();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].start, before[i].start) << i;
        EXPECT_EQ(after[i].samples, before[i].samples) << i;
    }

    clockTicks += 3600000u;  // an hour passes with the line off
    bProfile = 1;
    g_frameProfiler.sampleCount = 0;
    g_frameProfiler.tickSum = 0;
    for (int i = 0; i <= ProfilerGroupSamples; ++i) {
        Quiet(0);
        g_cpu.odometer = CyclesPerFrame - 4;
        RunFrameWithoutProcessor();
    }
    // From the frame section's start to its stop the counter is read at most
    // four times more (the video and sound sections): at most 5 ms.
    EXPECT_GT(g_frameProfiler.AverageMs(), 0.5);
    EXPECT_LT(g_frameProfiler.AverageMs(), 5.5);

    bProfile = 0;
    g_profilerClock = saved;
    g_tscTicksPerMs = savedTicksPerMs;
}

}  // namespace
}  // namespace FrameTest
