// Exceptions and interrupts: group-0 frames, interrupt masking and latching,
// STOP and its wake-up, trace, the double fault that halts, and reset.
#include "tests/cpu/cpu_fixture.h"

namespace {

using CpuTest::CpuFixture;
using CpuTest::g_recorder;

// Drives the processor through its exceptions by poking opcodes and vectors into the bench's
// memory, running a slice or a single step, and reading back registers and stack frames. The
// interrupted program sits at 0x1000 and the vectors point to separate handler addresses, so pc
// shows which exception was taken. The odometer shows what it cost: 56 for a group-0 fault or an
// interrupt, 36 for a trace. Requests that must arrive in the middle of an instruction come from
// the recorder's access callback. Some tests call SetUp again halfway, to start the next case on a
// fresh machine.
class Exceptions : public CpuFixture {};

TEST_F(Exceptions, AddressErrorFrameFromUserMode) {
    Vector(3, 0x3000);
    Code(0x1000, {0x44D0});  // MOVE (A0),CCR with A0 odd
    Code(0x3000, {0x4E71});
    Start(0x1000, 0x8004, 0x8000, 0x6000);  // user mode, T set, Z set
    g_cpu.a[0] = 0x2001;
    g_cpuLastInstructionCycles = 99;
    g_cpuPairingCredit = 4;
    // A budget of 0 still runs one instruction. Here that one faults, and the handler's NOP is not
    // run in the same slice, so pc stays at 0x3000.
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x3000u);
    EXPECT_EQ(g_cpu.sr, 0x2004) << "supervisor, T cleared, CCR untouched by the aborted MOVE";
    // A group-0 frame takes 14 bytes: a status word at 0, the access address at 2, the opcode at
    // 6, the old SR at 8 and the PC at 10. It goes on the supervisor stack, and the user pointer
    // is parked in otherStackPointer.
    EXPECT_EQ(g_cpu.a[7], 0x8000u - 14);
    EXPECT_EQ(g_cpu.otherStackPointer, 0x6000u);
    uint32_t sp = g_cpu.a[7];
    EXPECT_EQ(Peek16(sp), (0x44D0u & 0xFFE0) | 5);
    EXPECT_EQ(Peek32(sp + 2), 0x2001u);
    EXPECT_EQ(Peek16(sp + 6), 0x44D0u);
    EXPECT_EQ(Peek16(sp + 8), 0x8004u);
    EXPECT_EQ(Peek32(sp + 10), 0x1002u);
    EXPECT_EQ(g_cpu.odometer, 56) << "no trace: the exception cleared it";
    // The 99 and the 4 are markers set before the run. They survive because the aborted MOVE does
    // not reach the end of its handler, where time and credit are settled.
    EXPECT_EQ(g_cpuLastInstructionCycles, 99);
    EXPECT_EQ(g_cpuPairingCredit, 4);
}

TEST_F(Exceptions, RefusedAccessRaisesABusErrorWithItsAddress) {
    Vector(2, 0x3000);
    Code(0x1000, {0x44F9, 0x00F0, 0x0010});  // MOVE $F00010,CCR
    Start(0x1000, 0x2700);
    g_recorder.refuse = true;
    // The value would set all five flags if the MOVE used it. SR starts with them clear, so a
    // result of 0 shows that the refused read was thrown away.
    g_recorder.readValue = 0x1F;
    Step();
    EXPECT_EQ(g_cpu.pc, 0x3000u);
    EXPECT_EQ(g_cpu.sr & 0x1F, 0) << "the instruction ended at the fault";
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0xF00010u);
    EXPECT_EQ(g_cpuBusErrorPending, 0);
    EXPECT_EQ(g_cpu.odometer, 56);
}

TEST_F(Exceptions, WriteToNoRegionIsABusError) {
    Vector(2, 0x3000);
    Code(0x1000, {0x40F9, 0x0050, 0x0000});  // MOVE SR,$500000
    Start(0x1000);
    Step();
    EXPECT_EQ(g_cpu.pc, 0x3000u);
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x500000u);
}

// The access address in a group-0 frame has the 24 bits the address bus
// carries, whatever the top byte of the effective address.
TEST_F(Exceptions, FaultFramesStackTheAccessAddressIn24Bits) {
    const struct {
        const char* what;
        std::initializer_list<uint16_t> code;
        uint32_t a0;
        bool refuse;
        int vector;
        uint32_t stacked;
    } cases[] = {
        {"word read of $FFFF8001", {0x44F9, 0xFFFF, 0x8001}, 0, false, 3, 0xFF8001},  // MOVE abs.L,CCR
        {"word read of (A0), A0 = $FF002001", {0x44D0}, 0xFF002001, false, 3, 0x002001},
        {"long write to (A0), A0 = $80002001", {0x2080}, 0x80002001, false, 3, 0x002001},  // MOVE.L D0,(A0)
        {"word write to no region at $FF500000", {0x40F9, 0xFF50, 0x0000}, 0, false, 2, 0x500000},
        {"refused word read of $FFF00010", {0x44F9, 0xFFF0, 0x0010}, 0, true, 2, 0xF00010},
    };
    for (const auto& c : cases) {
        // A fresh machine for each row, since the row before left the processor in a handler with
        // its own A0 and refuse setting.
        SetUp();
        Vector(2, 0x3000);
        Vector(3, 0x3400);
        Code(0x1000, c.code);
        Start(0x1000, 0x2700);
        g_cpu.a[0] = c.a0;
        g_recorder.refuse = c.refuse;
        Step();
        // The two vectors lead to different handlers, so pc alone tells a bus error from an
        // address error. For A0 = 0x80002001 the odd address selects vector 3 and the frame holds
        // 0x002001.
        EXPECT_EQ(g_cpu.pc, c.vector == 2 ? 0x3000u : 0x3400u) << c.what;
        EXPECT_EQ(Peek32(g_cpu.a[7] + 2), c.stacked) << c.what;
    }
}

TEST_F(Exceptions, PcInNoFetchRegionFaultsAtTheNextFetch) {
    Vector(2, 0x3000);
    Code(0x1000, {0x4EF9, 0x0050, 0x0000, 0x4E71});  // JMP $500000
    Code(0x3000, {0x4E71});
    Start(0x1000);
    EXPECT_EQ(Cpu::Execute(1000), ExecuteNormal);
    EXPECT_EQ(g_cpu.pc, 0x500000u) << "the jump ended the slice";
    EXPECT_EQ(g_cpu.odometer, 12);
    // The jump charges its 12 cycles and leaves the bus error pending instead of taking it. The
    // next Execute call turns the pending mark into the exception.
    EXPECT_EQ(g_cpuBusErrorPending, 1);
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x3000u);
    EXPECT_EQ(Peek32(g_cpu.a[7] + 10), 0x500000u);  // stacked PC
    EXPECT_EQ(g_cpu.odometer, 12 + 56);
}

TEST_F(Exceptions, InterruptMaskingAndLatching) {
    Vector(28, 0x3000);
    Code(0x1000, {0x4E71});
    Code(0x3000, {0x4E71});
    Start(0x1000, 0x2300);
    // RequestInterrupt returns 0 when the level is latched, 1 when that level is already waiting
    // and 2 when an argument is out of range. Levels run from 1 to 7 and vectors from 0 to 255.
    // Two negative values are special: -1 asks for the autovector, 24 plus the level, so level 4
    // gives 28, and -2 asks for the spurious vector.
    EXPECT_EQ(Cpu::RequestInterrupt(2, -1), 0);
    EXPECT_EQ(Cpu::RequestInterrupt(4, -1), 0);
    EXPECT_EQ(Cpu::RequestInterrupt(4, 99), 1) << "already requested";
    // levelVectors is indexed by level minus one.
    EXPECT_EQ(g_cpu.levelVectors[3], 28) << "the first vector stays";
    EXPECT_EQ(Cpu::RequestInterrupt(0, -1), 2);
    EXPECT_EQ(Cpu::RequestInterrupt(8, -1), 2);
    EXPECT_EQ(Cpu::RequestInterrupt(3, 256), 2);
    EXPECT_EQ(Cpu::RequestInterrupt(3, -3), 2);
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x3002u) << "taken at the slice start, then one instruction";
    EXPECT_EQ(g_cpu.sr & 0x0700, 0x0400);
    EXPECT_EQ(Peek16(g_cpu.a[7]), 0x2300u) << "the stacked SR keeps the old mask";
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x1000u);
    // Bit 0 of stopAndPending is the stop state and bit n is a waiting level n. Taking level 4
    // clears its bit, while level 2 stays below the new mask of 4.
    EXPECT_EQ(g_cpu.stopAndPending, 1u << 2) << "level 2 stays latched";
    EXPECT_EQ(g_cpu.odometer, 56 + 4);
    EXPECT_EQ(Cpu::RequestInterrupt(1, 255), 0) << "the last vector number";
    EXPECT_EQ(g_cpu.levelVectors[0], 255);
}

TEST_F(Exceptions, LevelSevenIsTakenUnderMaskSeven) {
    Vector(31, 0x3000);
    Vector(24, 0x3100);
    Code(0x1000, {0x4E71});
    Code(0x3000, {0x4E71});
    Start(0x1000, 0x2700);
    // A plain test for a level above the mask would refuse 7 under mask 7, so level 7 needs a rule
    // of its own.
    Cpu::RequestInterrupt(7, -1);
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x3002u);
    // The spurious vector.
    SetUp();
    Vector(24, 0x3100);
    Code(0x1000, {0x4E71});
    Start(0x1000, 0x2000);
    Cpu::RequestInterrupt(5, -2);
    // Called directly, this delivers the interrupt without running an instruction, so pc is at the
    // handler's first word and the odometer at 56. The mask rises to the requested level 5,
    // although the vector is the spurious one.
    Cpu::TakePendingInterrupt();
    EXPECT_EQ(g_cpu.pc, 0x3100u);
    EXPECT_EQ(g_cpu.odometer, 56);
    EXPECT_EQ(g_cpu.sr & 0x0700, 0x0500);
}

TEST_F(Exceptions, TakePendingInterruptWithNothingDueChangesNothing) {
    Start(0x1000, 0x2300);
    Cpu::RequestInterrupt(2, -1);
    CpuContext before = g_cpu;
    Cpu::TakePendingInterrupt();
    EXPECT_EQ(g_cpu.pc, before.pc);
    EXPECT_EQ(g_cpu.odometer, before.odometer);
    EXPECT_EQ(g_cpu.a[7], before.a[7]);
    EXPECT_EQ(g_cpu.stopAndPending, before.stopAndPending);
}

// Installed as the recorder's callback, so the request arrives while the MOVE is still reading its
// operand.
void RequestLevelFive() { Cpu::RequestInterrupt(5, -1); }

TEST_F(Exceptions, RequestInsideASliceIsTakenAfterTheInstructionAndTheSliceGoesOn) {
    Vector(29, 0x3000);
    Code(0x1000, {0x44F9, 0x00F0, 0x0000,  // MOVE $F00000,CCR (24)
                  0x4E71, 0x4E71});
    Code(0x3000, {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71});
    Start(0x1000, 0x2000);
    g_recorder.onAccess = RequestLevelFive;
    g_recorder.readValue = 0x04;
    Cpu::Execute(100);
    EXPECT_EQ(g_cpu.sr & 0x1F, 0x04) << "MOVE completed";
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x1006u) << "interrupt stacked the next instruction";
    // 24 + 56, then NOPs of the handler until the budget of 100 is used: 5 NOPs.
    EXPECT_EQ(g_cpu.odometer, 100);
    EXPECT_EQ(g_cpu.pc, 0x300Au);
}

TEST_F(Exceptions, StopWakesOnAMaskedRequestWithoutTakingIt) {
    Vector(26, 0x3000);
    Vector(28, 0x3100);
    Code(0x1000, {0x4E72, 0x2300, 0x4E71, 0x4E71});
    Code(0x3100, {0x4E71});
    Start(0x1000);
    Cpu::Execute(40);
    EXPECT_EQ(g_cpu.stopAndPending & 1, 1);
    // A stopped processor uses up its whole slice, here 40 cycles and then 1000. The NOP after the
    // wake-up adds 4, which gives the 1044 below.
    EXPECT_EQ(g_cpu.odometer, 40);
    EXPECT_EQ(Cpu::Execute(1000), ExecuteNormal);
    EXPECT_EQ(g_cpu.pc, 0x1004u);
    Cpu::RequestInterrupt(2, -1);  // masked: resumes after STOP
    // The request itself clears the stop bit, before any further Execute call.
    EXPECT_EQ(g_cpu.stopAndPending & 1, 0);
    Cpu::Execute(0);
    EXPECT_EQ(g_cpu.pc, 0x1006u);
    EXPECT_EQ(g_cpu.odometer, 1044);

    // STOP again, then a level-4 request is taken at once.
    SetUp();
    Vector(28, 0x3100);
    Code(0x1000, {0x4E72, 0x2300, 0x4E71});
    Code(0x3100, {0x4E71});
    Start(0x1000);
    Cpu::Execute(40);
    Cpu::RequestInterrupt(4, -1);
    Cpu::Execute(0);
    // Level 4 is above the mask of 3 that STOP loaded, so the interrupt is taken first and the
    // slice then runs one NOP of the handler.
    EXPECT_EQ(g_cpu.pc, 0x3102u);
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x1004u) << "stacked PC is after the STOP";
}

TEST_F(Exceptions, StopTakesAnInterruptAlreadyPendingBeforeReturning) {
    Vector(28, 0x3000);
    Code(0x1000, {0x4E72, 0x2300});
    Start(0x1000, 0x2700);
    Cpu::RequestInterrupt(4, -1);
    Cpu::Execute(100);
    EXPECT_EQ(g_cpu.pc, 0x3000u);
    EXPECT_EQ(g_cpu.stopAndPending & 1, 0);
    // STOP lowers the mask from 7 to 3, which makes level 4 due. The idle time is charged first
    // and the interrupt comes on top, so the slice overruns its budget and the handler has to wait
    // for the next one.
    EXPECT_EQ(g_cpu.odometer, 100 + 56) << "the rest of the slice and the interrupt";
}

TEST_F(Exceptions, MoveToSrUnmasksAPendingInterruptBeforeTheNextInstruction) {
    Vector(27, 0x3000);
    Code(0x1000, {0x46FC, 0x2000, 0x4E71});
    Code(0x3000, {0x4E71});
    Start(0x1000, 0x2700);
    Cpu::RequestInterrupt(3, -1);
    Cpu::Execute(16 + 56 + 4);  // the MOVE, the interrupt and one NOP
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x1004u);
    EXPECT_EQ(g_cpu.pc, 0x3002u);
}

TEST_F(Exceptions, TraceRunsOneInstructionThenTheTraceException) {
    Vector(9, 0x3000);
    Code(0x1000, {0x4E71, 0x4E71});
    Code(0x3000, {0x4E71, 0x4E71, 0x4E71, 0x4E71});
    // 0xA700 is trace, supervisor mode and mask 7. The handler runs with trace cleared, otherwise
    // its own NOPs would be traced too.
    Start(0x1000, 0xA700);
    Cpu::Execute(52);
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x1002u);
    EXPECT_EQ(g_cpu.sr, 0x2700);
    // 4 for the NOP, 36 for the trace, the rest (12) for three NOPs of the handler.
    EXPECT_EQ(g_cpu.pc, 0x3006u);
    EXPECT_EQ(g_cpu.odometer, 52);
}

void RequestLevelFour() { Cpu::RequestInterrupt(4, -1); }

TEST_F(Exceptions, TraceIsTakenBeforeAnInterruptRequestedDuringTheTracedInstruction) {
    Vector(9, 0x3000);
    Vector(28, 0x3100);
    Code(0x1000, {0x44F9, 0x00F0, 0x0000});  // MOVE $F00000,CCR, traced
    Start(0x1000, 0xA300);
    g_recorder.onAccess = RequestLevelFour;
    g_recorder.readValue = 0;
    Cpu::Execute(0);
    // The interrupt's frame lies on top of the trace frame and returns into the
    // trace handler.
    EXPECT_EQ(g_cpu.pc, 0x3100u);
    // Two 6-byte frames lie on the stack. The interrupt's has its PC at offset 2, and the trace's
    // begins at 6 with its SR, followed by its PC at 8.
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x3000u);
    EXPECT_EQ(Peek32(g_cpu.a[7] + 8), 0x1006u);
    EXPECT_EQ(Peek16(g_cpu.a[7] + 6), 0xA300u);
    EXPECT_EQ(g_cpu.odometer, 24 + 36 + 56);
}

TEST_F(Exceptions, MoveToSrSettingTraceTracesTheNextInstruction) {
    Vector(9, 0x3000);
    Code(0x1000, {0x46FC, 0xA700, 0x4E71, 0x4E71});
    Code(0x3000, {0x4E72, 0x2700});  // the handler stops
    Start(0x1000);
    Cpu::Execute(1000);
    // Trace was off when the MOVE began, so the MOVE itself is not traced. If it were, the stacked
    // PC would be 0x1004.
    EXPECT_EQ(Peek32(g_cpu.a[7] + 2), 0x1006u) << "trace after the first NOP";
    EXPECT_EQ(g_cpu.stopAndPending & 1, 1);
    EXPECT_EQ(g_cpu.odometer, 1000);
}

TEST_F(Exceptions, DoubleFaultHalts) {
    Vector(3, 0x3000);
    Code(0x1000, {0x44D0, 0x4E71});  // MOVE (A0),CCR with A0 odd
    Start(0x1000, 0x2700, 0x8001);   // odd supervisor stack
    g_cpu.a[0] = 0x2001;
    EXPECT_EQ(Cpu::Execute(1000), ExecuteHalted);
    // The halted state shows as an odd pc together with the stop bit. Later slices return at once
    // and charge nothing.
    EXPECT_EQ(g_cpu.pc & 1, 1u);
    EXPECT_EQ(g_cpu.stopAndPending & 1, 1);
    int32_t odometer = g_cpu.odometer;
    // The first fault and the five faulting frame writes each charge 56.
    EXPECT_EQ(odometer, 56 * 6);
    EXPECT_EQ(Cpu::Execute(1000), ExecuteHalted);
    EXPECT_EQ(g_cpu.odometer, odometer);
}

TEST_F(Exceptions, ResetLoadsTheVectors) {
    Poke32(0, 0x00012340);
    Poke32(4, 0x00FC0020);
    g_cpu.d[3] = 5;
    g_cpu.otherStackPointer = 7;
    // 0x14 marks levels 2 and 4 as waiting, and the reset must drop both.
    g_cpu.stopAndPending = 0x14;
    EXPECT_EQ(Cpu::Reset(), 0);
    EXPECT_EQ(g_cpu.a[7], 0x12340u);
    EXPECT_EQ(g_cpu.pc, 0xFC0020u);
    EXPECT_EQ(g_cpu.sr, 0x2700);
    EXPECT_EQ(g_cpu.d[3], 0u);
    EXPECT_EQ(g_cpu.otherStackPointer, 0u);
    EXPECT_EQ(g_cpu.stopAndPending, 0);

    Poke32(4, 0x1001);
    g_cpu.odometer = 500;
    // An odd start address gives -1 and leaves the processor halted. The odometer keeps its 500
    // through both the reset and the halted slice.
    EXPECT_EQ(Cpu::Reset(), -1);
    EXPECT_EQ(Cpu::Execute(1000), ExecuteHalted);
    EXPECT_EQ(g_cpu.odometer, 500);
}

bool g_resetRefused = false;
// Runs from the RESET instruction's callback, that is, inside a slice, where Cpu::Reset must
// answer 1 for refused.
void ResetFromInside() { g_resetRefused = Cpu::Reset() == 1; }

TEST_F(Exceptions, ResetIsRefusedInsideASliceAndWithoutLists) {
    Code(0x1000, {0x4E70});
    Start(0x1000);
    g_cpu.resetCallback = ResetFromInside;
    Cpu::Execute(0);
    EXPECT_TRUE(g_resetRefused);
    g_cpu.supervisorRegions.fetch = nullptr;
    EXPECT_EQ(Cpu::Reset(), 1);
}

}  // namespace
