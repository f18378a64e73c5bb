// Our 68000 test programs run end to end through the start-up and the main
// loop; they report through the mailbox in RAM, read between turns.
#include "machine/crash_log.h"

#include "tests/machine/frame_fixture.h"

namespace FrameTest {
namespace {

// Each test boots a named program with StartRom, advances it with Turns, and compares longs at
// fixed offsets from Mailbox with the expected values. Where a rate matters, two readings are
// taken and subtracted, so that counts from before the measured turns drop out. Turns sits inside
// ASSERT_TRUE, which ends the test before old mailbox contents could be compared. The crash tests
// read the log from the scratch folder instead, one split by Lines and one as whole text.
class TestRomTest : public FrameFixture {};

// Text after the last CR LF is not returned but fails the expectation: "a\r\nb" yields only "a"
// and leaves start at 3 against a size of 4. Empty text passes and gives no lines, so callers must
// check the count before indexing.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

TEST_F(TestRomTest, VerticalAndHorizontalBlanksPerFrame) {
    SKIP_WITHOUT_INSTRUCTIONS("blank_count");
    StartRom("blank_count");
    uint32_t hbl = 0;
    for (uint32_t frame = 1; frame <= 10; ++frame) {
        ASSERT_TRUE(Turns(1));
        EXPECT_EQ(Long(0x466), frame) << "the system's frame counter";
        // The mailbox holds a running total, so the previous one is subtracted. As hbl starts at
        // 0, frame 1 must count exactly 313 too, and the total after frame 2 is 626.
        EXPECT_EQ(Long(Mailbox) - hbl, 313u) << "frame " << frame;
        hbl = Long(Mailbox);
    }
}

TEST_F(TestRomTest, MfpTimersAtTheirRates) {
    SKIP_WITHOUT_INSTRUCTIONS("mfp_timers");
    StartRom("mfp_timers");
    ASSERT_TRUE(Turns(10));
    uint32_t before[4];
    for (int t = 0; t < 4; ++t) before[t] = Long(Mailbox + 4 * t);
    constexpr int frames = 100;
    ASSERT_TRUE(Turns(frames));
    const double cycles = double(frames) * CyclesPerFrame;
    // Periods in processor cycles: units per tick x data / 9600.
    const double period[4] = {6266600.0 * 96 / 9600, 0, 2005312.0 * 192 / 9600, 313330.0 * 256 / 9600};
    for (int t = 0; t < 4; ++t) {
        const double counted = Long(Mailbox + 4 * t) - before[t];
        // Timer B must take this branch: its period entry is 0 and would be a divisor below. Its
        // count is exact, 200 x 100 = 20000, while the others may differ by one because the
        // measured span can begin anywhere within a period. Timer A's period, for example, is
        // 6266600 x 96 / 9600 = 62666 cycles.
        if (t == 1)
            EXPECT_EQ(counted, 200.0 * frames) << "timer B: one event per displayed line";
        else
            EXPECT_NEAR(counted, cycles / period[t], 1.0) << "timer "
                                                          << "ABCD"[t];
    }
}

TEST_F(TestRomTest, BusErrorsStackTheAccessAddress) {
    SKIP_WITHOUT_INSTRUCTIONS("bus_errors");
    StartRom("bus_errors");
    ASSERT_TRUE(Turns(2));
    // The first long is the completion flag; the slots below mean nothing until it is 1, hence the
    // ASSERT.
    ASSERT_EQ(Long(Mailbox), 1u) << "the program went through";
    ASSERT_EQ(Long(Mailbox + 4), 4u);
    const uint32_t address[4] = {0xFF8401, 0xFF8901, 0xFC0100, 0x000004};
    const char* what[4] = {"unmapped page", "STE-only page on an ST", "ROM write", "user-mode vector read"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Long(Mailbox + 16 + 4 * i), address[i]) << what[i];
        const uint32_t sr = Long(Mailbox + 48 + 4 * i) & 0xFFFF;
        // Only the last access is made in user mode, so for i = 3 the bit must be clear in the
        // long at Mailbox + 60.
        EXPECT_EQ((sr & 0x2000) != 0, i < 3) << what[i] << ": supervisor bit of the stacked SR";
    }
}

// An operating system's hardware probe: reads of pages that no chip decodes
// fault, with the read's address in the frame; reads of chips do not.
TEST_F(TestRomTest, ProbeReadsFaultOnlyWhereNoChipIs) {
    SKIP_WITHOUT_INSTRUCTIONS("probe_reads");
    StartRom("probe_reads");
    ASSERT_TRUE(Turns(2));
    ASSERT_EQ(Long(Mailbox), 1u) << "the program went through";
    const struct {
        const char* what;
        uint32_t address;
        bool faults;
    } reads[] = {{"Mega STE control unit", 0xFF8E09, true},
                 {"SCC", 0xFF8C80, true},
                 {"shifter", 0xFF8201, false},
                 {"MFP", 0xFFFA01, false},
                 {"YM2149", 0xFF8800, false},
                 {"the MFP page's last byte below 0x40", 0xFFFA3F, false},
                 {"memory-mapped FPU above the MFP", 0xFFFA40, true}};
    // Counts faults apart from i, because the stacked addresses are packed without gaps for reads
    // that succeeded. Reads 0, 1 and 6 fault, so their addresses are at offsets 40, 44 and 48, and
    // the total checked at the end is 3.
    uint32_t fault = 0;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Long(Mailbox + 8 + 4 * i), reads[i].faults ? 1u : 0u) << reads[i].what;
        if (reads[i].faults) {
            EXPECT_EQ(Long(Mailbox + 40 + 4 * fault), reads[i].address) << reads[i].what << ": stacked address";
            ++fault;
        }
    }
    EXPECT_EQ(Long(Mailbox + 4), fault) << "bus errors taken";
}

TEST_F(TestRomTest, ResetInstructionResetsTheMfpImageOnly) {
    SKIP_WITHOUT_INSTRUCTIONS("reset_mfp");
    StartRom("reset_mfp");
    ASSERT_TRUE(Turns(2));
    ASSERT_EQ(Long(Mailbox + 32), 1u);
    const struct {
        const char* name;
        uint32_t slot, value;
    } regs[] = {{"AER kept", 0, 0x5A}, {"DDR kept", 4, 0x3C}, {"IERA", 8, 0xFF},
                {"IMRA", 12, 0x00},    {"VR", 16, 0x08},      {"TACR image", 20, 0x00}};
    // The low word must have its high byte all ones above the register's value, so AER's 0x5A is
    // expected as 0xFF5A.
    for (const auto& r : regs) EXPECT_EQ(Long(Mailbox + r.slot) & 0xFFFF, 0xFF00 | r.value) << r.name;
    // The timer itself was not reset: its counter still moves.
    EXPECT_NE(Long(Mailbox + 24) & 0xFF, Long(Mailbox + 28) & 0xFF);
}

TEST_F(TestRomTest, StopWaitsForTheVerticalBlank) {
    SKIP_WITHOUT_INSTRUCTIONS("stop_vbl");
    StartRom("stop_vbl");
    ASSERT_TRUE(Turns(2));
    for (int frame = 0; frame < 5; ++frame) {
        const uint32_t wakes = Long(Mailbox), vbls = Long(0x466);
        ASSERT_TRUE(Turns(1));
        // Exactly one wake per frame: a STOP that fell through, or that another interrupt ended,
        // would raise this count above the VBL count.
        EXPECT_EQ(Long(Mailbox) - wakes, 1u);
        EXPECT_EQ(Long(0x466) - vbls, 1u);
        EXPECT_EQ(g_cpu.stopAndPending & 1, 1) << "stopped again at the frame's end";
    }
}

TEST_F(TestRomTest, DoubleFaultWritesTheCrashLogAndTheFrameGoesOn) {
    SKIP_WITHOUT_INSTRUCTIONS("double_fault");
    StartRom("double_fault");
    ASSERT_TRUE(Turns(1));
    // The crash ended the turn inside frame 0; the reset kept the cycle count.
    EXPECT_EQ(g_frameNumber, 330);
    EXPECT_GT(g_cpu.odometer, 0);
    EXPECT_LT(g_cpu.odometer, CyclesPerFrame);
    const std::vector<std::string> lines = Lines(ScratchDir::Read(CrashLogPath));
    // One PC line, eight register lines, then ASP, odometer and $466. The ASSERT guards the
    // indexing up to lines[11].
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].substr(0, 4), "PC: ");
    const char* registers[7] = {"D0: $00000010  A0: $00001000", "D1: $00000011  A1: $00001100",
                                "D2: $00000012  A2: $00001200", "D3: $00000013  A3: $00001300",
                                "D4: $00000014  A4: $00001400", "D5: $00000015  A5: $00001500",
                                "D6: $00000016  A6: $00001600"};
    // Each register holds its own pattern, so a swapped or shifted one shows: D3 is $13 and A3 is
    // $1300.
    for (int n = 0; n < 7; ++n) EXPECT_EQ(lines[1 + n], registers[n]);
    // The 20 characters end just before A7's digits, so the stack address is left unchecked.
    EXPECT_EQ(lines[8].substr(0, 20), "D7: $ffffffff  A7: $");
    char odometer[32];
    std::snprintf(odometer, sizeof odometer, "Odometer: $%08x", static_cast<uint32_t>(g_cpu.odometer));
    // The log must show the count the processor still has after the reset, as eight lower-case hex
    // digits.
    EXPECT_EQ(lines[10], odometer);
    EXPECT_EQ(lines[11], "$466 = $00000000");

    ASSERT_TRUE(Turns(1));
    EXPECT_EQ(g_frameNumber, 331) << "the same frame was completed";
    ASSERT_TRUE(Turns(3));
    // A lower bound only, since the first of the four turns after the crash just finishes the
    // interrupted frame.
    EXPECT_GE(Long(0x466), 3u) << "the second run counts frames";
}

// A 68000 reset loads A7 and the PC from the first two longs, here $602e0100 and the odd
// $00fc0031, from which no instruction can be fetched. The registers and odometer therefore stay
// at zero. Three turns must leave exactly one record, so the log may not grow with each turn.
TEST_F(TestRomTest, OddResetPcHaltsAndLogsEveryTurn) {
    StartRom("odd_reset");
    ASSERT_TRUE(Turns(3));
    const std::string expected =
        "PC: $00fc0031  SR: $2700\r\n"
        "D0: $00000000  A0: $00000000\r\n"
        "D1: $00000000  A1: $00000000\r\n"
        "D2: $00000000  A2: $00000000\r\n"
        "D3: $00000000  A3: $00000000\r\n"
        "D4: $00000000  A4: $00000000\r\n"
        "D5: $00000000  A5: $00000000\r\n"
        "D6: $00000000  A6: $00000000\r\n"
        "D7: $00000000  A7: $602e0100\r\n"
        "ASP: $00000000\r\n"
        "Odometer: $00000000\r\n"
        "$466 = $00000000\r\n";
    EXPECT_EQ(ScratchDir::Read(CrashLogPath), expected);
    EXPECT_EQ(g_frameNumber, 330) << "a halted processor never gets through a frame";
    EXPECT_EQ(g_cpu.pc, 0xFC0031u);
}

// Timer D runs as the operating system programs it for the serial port
// (divisor 4, data 1, its interrupt disabled) beside timers A and C and the
// VBL. No scheduler event is needed for its underflows, and none may change
// what the program sees: every count and every counter read below was taken
// from the machine that still stopped at each of them.
TEST_F(TestRomTest, TimerDWithoutItsInterruptChangesNothingElse) {
    StartRom("timer_d_serial");
    ASSERT_TRUE(Turns(500));
    const struct {
        const char* what;
        uint32_t slot, value;
    } expect[] = {
        {"main loop rounds", 0, 0x3fd0u},
        {"sum of timer D reads", 4, 0x126e91u},
        {"timer C interrupts", 8, 0x7cdu},
        {"timer A interrupts", 12, 0x3befu},
        {"VBLs", 16, 0x1f4u},
        {"timer D reads in timer C", 20, 0x24217u},
        {"loop rounds seen by timer C", 24, 0xf8f715u},
        {"timer D read in the last VBL", 28, 0x2du},
        {"main loop result", 32, 0x8d2574f8u},
    };
    // Compared without tolerance, unlike the rate test above. The VBL count of 0x1f4 is 500, one
    // for each turn run.
    for (const auto& e : expect) EXPECT_EQ(Long(Mailbox + e.slot), e.value) << e.what;
}

}  // namespace
}  // namespace FrameTest
