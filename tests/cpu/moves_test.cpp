// MOVE and MOVEA in the three sizes: part timing with the pairing credit, the
// bus-aligned time of every access as a register handler sees it, the order of
// source and destination steps, and the words taken past the prefetch.
#include <functional>

#include "tests/cpu/opcodes.h"
#include "tests/cpu/timing_table.h"

namespace {

using namespace CpuTest;

// Runs MOVE and MOVEA encodings one at a time and compares cycles, pairing credit, bus access
// times, registers, flags and memory with tables of expected values. Plain timing goes through the
// shared table check; the other tests loop over their own rows, place the code, start the
// processor, adjust registers and step. The order matters, because starting sets up processor
// state that the row's own values must then override. Accesses are observed by pointing address
// registers at the handler range, where a recorder logs them. The prefetch test steps twice, so
// that a store can change the next instruction.
class Moves : public TimingFixture {};

TEST_F(Moves, ByteTimesAndCredit) {
    // After the code words a row gives the cycles charged, a second cycle figure that a credit
    // does not change, the credit left afterwards and, last, the credit present beforehand. MOVE.B
    // -(A0),D0 is charged 12 without a credit and 8 with one, while its second figure stays 10.
    // MoveOp takes the size in bytes, then source mode and register, then destination mode and
    // register; with mode m7 the register picks the form, such as absolute or immediate.
    CheckTable({
        {"MOVE.B D1,D0 clears the credit", {MoveOp(1, mDn, 1, mDn, 0)}, 4, 4, 0, 4},
        {"MOVE.B (A0),D0", {MoveOp(1, mInd, 0, mDn, 0)}, 8, 8, 0},
        {"MOVE.B -(A0),D0", {MoveOp(1, mDec, 0, mDn, 0)}, 12, 10, 0},
        {"MOVE.B -(A0),D0 after a credit", {MoveOp(1, mDec, 0, mDn, 0)}, 8, 10, 0, 4},
        {"MOVE.B 4(A0,D1.W),D0", {MoveOp(1, mIdx, 0, mDn, 0), Brief(1, false, 4)}, 16, 14, 0},
        {"MOVE.B 4(A0,D1.W),D0 after a credit", {MoveOp(1, mIdx, 0, mDn, 0), Brief(1, false, 4)}, 12, 14, 0, 4},
        {"MOVE.B d8(PC,D0.W),D0 after a credit", {MoveOp(1, m7, rPcIdx, mDn, 0), Brief(0, false, 16)}, 12, 14, 0, 4},
        {"MOVE.B -(A0),8(A1,D0.W)", {MoveOp(1, mDec, 0, mIdx, 1), Brief(0, false, 8)}, 24, 20, 0},
        {"MOVE.B -(A0),8(A1,D0.W) after a credit", {MoveOp(1, mDec, 0, mIdx, 1), Brief(0, false, 8)}, 20, 20, 0, 4},
        {"MOVE.B 0(A0,D0.W),0(A1,D0.W)",
         {MoveOp(1, mIdx, 0, mIdx, 1), Brief(0, false, 0), Brief(0, false, 0)},
         28,
         24,
         0},
        {"MOVE.B 16(A0),D0 takes no credit", {MoveOp(1, mD16, 0, mDn, 0), 0x0010}, 12, 12, 0, 4},
        {"MOVE.B #imm,D0", {MoveOp(1, m7, rImm, mDn, 0), 0x12FF}, 8, 8, 0},
        {"MOVE.B abs.L,abs.L", {MoveOp(1, m7, rAbsL, m7, rAbsL), 0, 0x3000, 0, 0x3002}, 28, 28, 0},
        {"MOVE.B D0,0(A1,D0.W) clears the credit", {MoveOp(1, mDn, 0, mIdx, 1), Brief(0, false, 0)}, 16, 14, 0, 4},
        {"MOVE.B A1,D0", {MoveOp(1, mAn, 1, mDn, 0)}, 4, 4, 0},
        {"MOVE.B (A0),(A1)", {MoveOp(1, mInd, 0, mInd, 1)}, 12, 12, 0},
    });
}

TEST_F(Moves, LongTimesAndCredit) {
    // A memory operand costs 4 cycles more than in the byte table for its second word: -(A0),D0 is
    // 16 here and 12 there. MOVEA differs from MOVE in its credit: from -(A0) it is charged the
    // full 16 with a credit of 4 pending and leaves that credit in place, whereas from a register
    // or (A0) it clears it.
    CheckTable({
        {"MOVE.L D1,D0", {MoveOp(4, mDn, 1, mDn, 0)}, 4, 4, 0},
        {"MOVE.L (A0),D0", {MoveOp(4, mInd, 0, mDn, 0)}, 12, 12, 0},
        {"MOVE.L -(A0),D0", {MoveOp(4, mDec, 0, mDn, 0)}, 16, 14, 0},
        {"MOVE.L -(A0),D0 after a credit", {MoveOp(4, mDec, 0, mDn, 0)}, 12, 14, 0, 4},
        {"MOVE.L 0(A0,D0.L),12(A1,D2.W)",
         {MoveOp(4, mIdx, 0, mIdx, 1), Brief(0, true, 0), Brief(2, false, 12)},
         36,
         32,
         0},
        {"MOVE.L 0(A0,D0.L),12(A1,D2.W) after a credit",
         {MoveOp(4, mIdx, 0, mIdx, 1), Brief(0, true, 0), Brief(2, false, 12)},
         32,
         32,
         0,
         4},
        {"MOVE.L #imm,D0", {MoveOp(4, m7, rImm, mDn, 0), 0x1234, 0x5678}, 12, 12, 0},
        {"MOVE.L D0,-(A7)", {0x2F00}, 12, 12, 0},
        {"MOVE.L abs.L,abs.L", {MoveOp(4, m7, rAbsL, m7, rAbsL), 0, 0x3000, 0, 0x3004}, 36, 36, 0},
        {"MOVE.L D0,0(A1,D0.W)", {MoveOp(4, mDn, 0, mIdx, 1), Brief(0, false, 0)}, 20, 18, 0, 4},
        {"MOVEA.L D1,A0 clears the credit", {MoveOp(4, mDn, 1, mAn, 0)}, 4, 4, 0, 4},
        {"MOVEA.L -(A0),A1 keeps the credit and takes none", {MoveOp(4, mDec, 0, mAn, 1)}, 16, 14, 4, 4},
        {"MOVEA.L (A0),A1", {MoveOp(4, mInd, 0, mAn, 1)}, 12, 12, 0, 4},
        {"MOVEA.L #imm,A7", {0x2E7C, 0x0001, 0x0000}, 12, 12, 0},
        {"MOVEA.L 0(A0,D0.W),A1", {MoveOp(4, mIdx, 0, mAn, 1), Brief(0, false, 0)}, 20, 18, 0},
        {"MOVEA.L abs.L,A1", {MoveOp(4, m7, rAbsL, mAn, 1), 0, 0x3000}, 20, 20, 0},
    });
}

TEST_F(Moves, WordTimesAndCredit) {
    // Rounding to the bus is visible in the indexed row: 26 becomes 28, and a credit of 4 brings
    // the charge to 24. The saving appears for sources with predecrement or an index, not for
    // MOVEA.
    CheckTable({
        {"MOVE.W -(A0),D0", {MoveOp(2, mDec, 0, mDn, 0)}, 12, 10, 0},
        {"MOVE.W -(A0),D0 after a credit", {MoveOp(2, mDec, 0, mDn, 0)}, 8, 10, 0, 4},
        {"MOVE.W d8(PC,D0.W),abs.L", {MoveOp(2, m7, rPcIdx, m7, rAbsL), Brief(0, false, 16), 0, 0x3000}, 28, 26, 0},
        {"MOVE.W d8(PC,D0.W),abs.L after a credit",
         {MoveOp(2, m7, rPcIdx, m7, rAbsL), Brief(0, false, 16), 0, 0x3000},
         24,
         26,
         0,
         4},
        {"MOVE.W D0,(A1)", {MoveOp(2, mDn, 0, mInd, 1)}, 8, 8, 0},
        {"MOVE.W (A0)+,(A1)+", {MoveOp(2, mInc, 0, mInc, 1)}, 12, 12, 0},
        {"MOVEA.W -(A0),A1 keeps the credit and takes none", {MoveOp(2, mDec, 0, mAn, 1)}, 12, 10, 4, 4},
        {"MOVEA.W #imm,A0", {0x307C, 0x8000}, 8, 8, 0},
        {"MOVEA.W (A0),A1", {MoveOp(2, mInd, 0, mAn, 1)}, 8, 8, 0},
        {"MOVEA.W abs.L,A1", {MoveOp(2, m7, rAbsL, mAn, 1), 0, 0x3000}, 16, 16, 0},
    });
}

// A register handler sees each access at the bus-aligned time of its own bus
// step; the two words of a long 4 cycles apart.
TEST_F(Moves, AccessTimesSeenByARegisterHandler) {
    // One instruction run with its pointers in the handler range. The credit is the one pending
    // before the step, and d0 matters where an index register has to carry the address into that
    // range.
    struct Probe {
        const char* what;
        std::vector<uint16_t> code;
        std::vector<int32_t> times;  // of each handler access, in order
        int32_t charged;
        int32_t credit = 0;
        uint32_t d0 = 0;
    };
    // Times count from the start of the instruction. For MOVE.B -(A0),8(A1,D0.W) the opcode takes
    // 4 and the predecrement 2, so the read waits from 6 to 8 and ends at 12; the indexed
    // destination adds 2 and a 4-cycle extension word, 18, so the write waits until 20 and ends at
    // 24. The times need not rise from access to access: ADDQ.L reports 0 and 4 for its read and
    // again for its write, and MOVEP reports 0 throughout, though the full cost is still charged.
    const std::vector<Probe> table = {
        {"MOVE.B D0,(A1)", {MoveOp(1, mDn, 0, mInd, 1)}, {4}, 8},
        {"MOVE.B (A0),(A1)", {MoveOp(1, mInd, 0, mInd, 1)}, {4, 8}, 12},
        {"MOVE.W (A0),abs.L", {MoveOp(2, mInd, 0, m7, rAbsL), 0x00F0, 0x0030}, {4, 16}, 20},
        {"MOVE.B -(A0),8(A1,D0.W)", {MoveOp(1, mDec, 0, mIdx, 1), Brief(0, false, 8)}, {8, 20}, 24},
        {"MOVE.B -(A0),8(A1,D0.W) after a credit", {MoveOp(1, mDec, 0, mIdx, 1), Brief(0, false, 8)}, {4, 16}, 20, 4},
        {"MOVE.L D0,-(A7)", {0x2F00}, {4, 8}, 12},
        {"MOVE.L (A0),(A1)", {MoveOp(4, mInd, 0, mInd, 1)}, {4, 8, 12, 16}, 20},
        {"MOVE.L (A0),D0", {MoveOp(4, mInd, 0, mDn, 0)}, {4, 8}, 12},
        {"MOVE.W d8(PC,D0.L),abs.L",
         {MoveOp(2, m7, rPcIdx, m7, rAbsL), Brief(0, true, 0), 0x00F0, 0x0040},
         {12, 24},
         28,
         0,
         0xF00030u - 0x1002u},
        {"MOVE.L 0(A0,D0.L),12(A1,D2.W)",
         {MoveOp(4, mIdx, 0, mIdx, 1), Brief(0, true, 0), Brief(2, false, 12)},
         {12, 16, 28, 32},
         36},
        {"MOVEA.W (A0),A1 reads at the start", {MoveOp(2, mInd, 0, mAn, 1)}, {0}, 8},
        {"MOVEA.L (A0),A1", {MoveOp(4, mInd, 0, mAn, 1)}, {0, 4}, 12},
        {"TST.B -(A0)", {0x4A20}, {8}, 12},
        {"TST.L (A0)", {0x4A90}, {4, 8}, 12},
        {"ORI.B #1,(A0)+", {0x0018, 0x0001}, {0, 0}, 16},
        {"ADDQ.L #1,(A0)", {0x5290}, {0, 4, 0, 4}, 20},
        {"MOVEP.L D0,0(A0)", {0x01C8, 0x0000}, {0, 0, 0, 0}, 24},
    };
    for (const Probe& p : table) {
        uint32_t a = kCodeAt;
        for (uint16_t w : p.code) {
            Poke16(a, w);
            a += 2;
        }
        Start(kCodeAt);
        StandardRegisters();
        // These assignments come after the standard registers are loaded, since they replace some
        // of them. A7 is moved too, so that a push such as MOVE.L D0,-(A7) reaches the recorder.
        g_cpu.d[0] = p.d0;
        g_cpu.a[0] = kIoFirst + 0x10;
        g_cpu.a[1] = kIoFirst + 0x20;
        g_cpu.a[7] = kIoFirst + 0x80;
        g_cpu.odometer = 0;
        g_cpuPairingCredit = p.credit;
        // No instruction address equals this value, so a prefetch left by the previous row cannot
        // match the program counter and affect the times.
        g_cpuPrefetchAddress = 0xFFFFFFFF;
        g_recorder.log.clear();
        Step();
        std::vector<int32_t> times;
        // A long access contributes two entries, one for each word.
        for (const Access& x : g_recorder.log) times.push_back(x.time);
        EXPECT_EQ(times, p.times) << p.what;
        EXPECT_EQ(g_cpu.odometer, p.charged) << p.what;
    }
}

TEST_F(Moves, LongWritesHighWordFirstEvenForPredecrement) {
    Code(kCodeAt, {MoveOp(4, mDn, 0, mDec, 1)});  // MOVE.L D0,-(A1)
    Start(kCodeAt);
    g_cpu.a[1] = kIoFirst + 0x20;
    g_cpu.d[0] = 0x11112222;
    Step();
    ASSERT_EQ(g_recorder.log.size(), 2u);
    // A1 drops by the full 4 first, from offset 0x20 to 0x1C, and the words then go out in
    // ascending address order.
    EXPECT_EQ(g_recorder.log[0].address, kIoFirst + 0x1C);
    EXPECT_EQ(g_recorder.log[0].value, 0x1111u);
    EXPECT_EQ(g_recorder.log[1].address, kIoFirst + 0x1E);
    EXPECT_EQ(g_recorder.log[1].value, 0x2222u);
    EXPECT_EQ(g_cpu.a[1], kIoFirst + 0x1C);
}

TEST_F(Moves, OperandsFlagsAndRegisterSteps) {
    // The setup runs after the processor has been started, so it can add flags to the status
    // register and rely on A7 being 0x8000. The check runs after exactly one instruction.
    struct Case {
        const char* what;
        std::vector<uint16_t> code;
        std::function<void()> setup;
        std::function<void()> check;
    };
    const std::vector<Case> table = {
        {"MOVE.B D1,D0 replaces the low byte and sets N",
         {MoveOp(1, mDn, 1, mDn, 0)},
         [&] {
             g_cpu.d[0] = 0x12345678;
             g_cpu.d[1] = 0x80;
             g_cpu.sr |= 0x13;
         },
         [&] {
             EXPECT_EQ(g_cpu.d[0], 0x12345680u);
             EXPECT_EQ(g_cpu.sr & 0x1F, 0x18u);  // X kept, N set, V C cleared
         }},
        {"MOVE.B #imm takes the low byte",
         {MoveOp(1, m7, rImm, mDn, 0), 0x12FF},
         [&] {},
         [&] { EXPECT_EQ(g_cpu.d[0] & 0xFF, 0xFFu); }},
        {"MOVE.B A1,D0 is executed",
         {MoveOp(1, mAn, 1, mDn, 0)},
         [&] { g_cpu.a[1] = 0x12345600; },
         [&] {
             // The low byte of 0x12345600 is zero, so Z is set although the whole register is not
             // zero.
             EXPECT_EQ(g_cpu.d[0] & 0xFF, 0u);
             EXPECT_EQ(g_cpu.sr & 0x0F, 0x04u);
         }},
        {"MOVE.B -(A7),D0 steps A7 by 2",
         {MoveOp(1, mDec, 7, mDn, 0)},
         [&] {},
         [&] { EXPECT_EQ(g_cpu.a[7], 0x7FFEu); }},
        {"MOVE.B D0,(A7)+ steps A7 by 2",
         {MoveOp(1, mDn, 0, mInc, 7)},
         [&] {},
         [&] { EXPECT_EQ(g_cpu.a[7], 0x8002u); }},
        {"MOVE.B -(A0),D0 steps A0 by 1",
         {MoveOp(1, mDec, 0, mDn, 0)},
         [&] { g_cpu.a[0] = 0x2000; },
         [&] { EXPECT_EQ(g_cpu.a[0], 0x1FFFu); }},
        {"MOVE.B (A0)+,(A0)+ writes after the source's step",
         {MoveOp(1, mInc, 0, mInc, 0)},
         [&] {
             g_cpu.a[0] = 0x2000;
             Poke8(0x2000, 0x5A);
         },
         [&] {
             // The read at 0x2000 moves A0 to 0x2001 before the destination address is formed, so
             // the byte lands there and the second step leaves 0x2002.
             EXPECT_EQ(Peek8(0x2001), 0x5Au);
             EXPECT_EQ(g_cpu.a[0], 0x2002u);
         }},
        {"MOVE.B -(A0),-(A0)",
         {MoveOp(1, mDec, 0, mDec, 0)},
         [&] {
             g_cpu.a[0] = 0x2000;
             Poke8(0x1FFF, 0xA5);
         },
         [&] {
             // Both steps precede their own access: the read is at 0x1FFF and the write at 0x1FFE.
             EXPECT_EQ(Peek8(0x1FFE), 0xA5u);
             EXPECT_EQ(g_cpu.a[0], 0x1FFEu);
         }},
        {"MOVE.L (A0)+,(A0)+",
         {MoveOp(4, mInc, 0, mInc, 0)},
         [&] {
             g_cpu.a[0] = 0x2000;
             Poke32(0x2000, 0xCAFEF00D);
         },
         [&] {
             EXPECT_EQ(Peek32(0x2004), 0xCAFEF00Du);
             EXPECT_EQ(g_cpu.a[0], 0x2008u);
             EXPECT_EQ(g_cpu.sr & 0x0F, 0x08u);
         }},
        {"MOVE.L D1,D0 of zero sets Z and keeps X",
         {MoveOp(4, mDn, 1, mDn, 0)},
         [&] {
             g_cpu.d[0] = 5;
             g_cpu.d[1] = 0;
             g_cpu.sr |= 0x1B;
         },
         [&] {
             EXPECT_EQ(g_cpu.d[0], 0u);
             EXPECT_EQ(g_cpu.sr & 0x1F, 0x14u);
         }},
        {"MOVE.L A7,-(A7) stores A7's old value",
         {MoveOp(4, mAn, 7, mDec, 7)},
         [&] {},
         [&] {
             // The source value is taken before the predecrement, so 0x8000 is stored at 0x7FFC,
             // not the new stack pointer.
             EXPECT_EQ(g_cpu.a[7], 0x7FFCu);
             EXPECT_EQ(Peek32(0x7FFC), 0x8000u);
         }},
        {"MOVE.L (A7)+,-(A7) writes where it read",
         {MoveOp(4, mInc, 7, mDec, 7)},
         [&] { Poke32(0x8000, 0x01020304); },
         [&] {
             // The postincrement to 0x8004 and the predecrement by 4 cancel out, so the long is
             // written back to its own address.
             EXPECT_EQ(g_cpu.a[7], 0x8000u);
             EXPECT_EQ(Peek32(0x8000), 0x01020304u);
         }},
        {"MOVEA.L (A0)+,A0 keeps the long read",
         {MoveOp(4, mInc, 0, mAn, 0)},
         [&] {
             g_cpu.a[0] = 0x2000;
             Poke32(0x2000, 0x00ABCDEF);
         },
         [&] { EXPECT_EQ(g_cpu.a[0], 0x00ABCDEFu); }},
        {"MOVEA.L -(A0),A0 keeps the long read",
         {MoveOp(4, mDec, 0, mAn, 0)},
         [&] {
             g_cpu.a[0] = 0x2004;
             Poke32(0x2000, 0x00123456);
         },
         [&] { EXPECT_EQ(g_cpu.a[0], 0x00123456u); }},
        {"MOVEA.L D0,A7 takes an odd value",
         {MoveOp(4, mDn, 0, mAn, 7)},
         [&] {
             g_cpu.d[0] = 0x1235;
             g_cpu.sr |= 0x1F;
         },
         [&] {
             EXPECT_EQ(g_cpu.a[7], 0x1235u);
             EXPECT_EQ(g_cpu.sr & 0x1F, 0x1Fu);
         }},
        {"MOVEA.W D1,A0 sign-extends and keeps the flags",
         {MoveOp(2, mDn, 1, mAn, 0)},
         [&] {
             g_cpu.d[1] = 0x12348000;
             g_cpu.sr |= 0x05;
         },
         [&] {
             // Only the low word counts: 0x8000 extends to 0xFFFF8000 and the 0x1234 above it is
             // dropped. The flags set beforehand survive because MOVEA leaves them alone.
             EXPECT_EQ(g_cpu.a[0], 0xFFFF8000u);
             EXPECT_EQ(g_cpu.sr & 0x1F, 0x05u);
         }},
        {"MOVEA.W #$7FFF,A0 clears the upper word",
         {0x307C, 0x7FFF},
         [&] { g_cpu.a[0] = 0xFFFFFFFF; },
         [&] { EXPECT_EQ(g_cpu.a[0], 0x00007FFFu); }},
        {"MOVEA.W (A0)+,A0 keeps the word read",
         {MoveOp(2, mInc, 0, mAn, 0)},
         [&] {
             g_cpu.a[0] = 0x2000;
             Poke16(0x2000, 0x9000);
         },
         [&] { EXPECT_EQ(g_cpu.a[0], 0xFFFF9000u); }},
        {"MOVE.W D1,D0 keeps the upper word",
         {MoveOp(2, mDn, 1, mDn, 0)},
         [&] {
             g_cpu.d[0] = 0xAAAA0000;
             g_cpu.d[1] = 0x8000;
         },
         [&] {
             EXPECT_EQ(g_cpu.d[0], 0xAAAA8000u);
             EXPECT_EQ(g_cpu.sr & 0x0F, 0x08u);
         }},
        {"MOVE.W -(A7),D0 steps A7 by 2",
         {MoveOp(2, mDec, 7, mDn, 0)},
         [&] {},
         [&] { EXPECT_EQ(g_cpu.a[7], 0x7FFEu); }},
        {"MOVE.B D0,$FFFF8240.W writes the I/O page through the 24-bit address",
         {MoveOp(1, mDn, 0, m7, rAbsW), 0x8240},
         [&] {
             g_cpu.d[0] = 0x77;
             // The short address 0x8240 extends to 0xFFFF8240, and its low 24 bits are 0xFF8240.
             // The first read and write ranges are moved around that address so that the recorder
             // sees the store.
             readByte[0].first = writeByte[0].first = 0xFF8200;
             readByte[0].last = writeByte[0].last = 0xFF82FF;
         },
         [&] {
             ASSERT_EQ(g_recorder.log.size(), 1u);
             EXPECT_EQ(g_recorder.log[0].address, 0xFF8240u);
             EXPECT_EQ(g_recorder.log[0].value, 0x77u);
         }},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        // Each row starts from a fresh state, so memory, registers and the moved handler ranges of
        // one row do not decide the next.
        Fresh();
        uint32_t a = kCodeAt;
        for (uint16_t w : c.code) {
            Poke16(a, w);
            a += 2;
        }
        Start(kCodeAt);
        c.setup();
        Step();
        c.check();
    }
}

// The two words after an instruction's last word are already prefetched when
// it writes memory. An instruction that takes its word straight from memory
// sees a store into it; one that takes it through the prefetch does not.
TEST_F(Moves, DirectReadsSeeAStoreThatThePrefetchHides) {
    // Each row: the store (MOVE.W D1,(A2)) overwrites the word at 0x1004, the
    // first extension word of the instruction at 0x1002.
    struct Row {
        const char* what;
        std::vector<uint16_t> code;  // the instruction at 0x1002
        uint16_t newWord;
        // True when the instruction takes the word from memory, so that the stored word takes
        // effect; this selects which of the two results below is expected.
        bool direct;
        std::function<uint32_t()> observed;
        uint32_t fromOld, fromNew;
    };
    // The two results are worked out from the old and the new word. For BRA.W the base is 0x1004,
    // giving 0x1014 with 0x0010 and 0x1024 with 0x0020. BTST tests D3, which holds 2: bit 0 is
    // clear and sets Z, bit 1 is set and clears it. MOVEP picks alternate bytes from 0x3000, so a
    // displacement of 0 yields 0x1122 and one of 2 yields 0x2200. For MOVEM the new mask names D5
    // alone, while the old one names no register.
    const std::vector<Row> rows = {
        {"MOVE.W #imm,D0 uses the prefetched word",
         {0x303C, 0x1111},
         0x2222,
         false,
         [&] { return g_cpu.d[0] & 0xFFFF; },
         0x1111,
         0x2222},
        {"MOVEA.W #imm,A0 reads memory", {0x307C, 0x1111}, 0x2222, true, [&] { return g_cpu.a[0]; }, 0x1111, 0x2222},
        {"ORI #imm,CCR reads memory", {0x003C, 0x0000}, 0x0001, true, [&] { return g_cpu.sr & 1u; }, 0, 1},
        {"ORI.W #imm,SR reads memory", {0x007C, 0x0000}, 0x0004, true, [&] { return g_cpu.sr & 4u; }, 0, 4},
        {"BTST #n,D3 reads its bit number from memory",
         {0x0803, 0x0000},
         0x0001,
         true,
         [&] { return g_cpu.sr & 4u; },
         4,
         0},
        {"MOVEP.W d16(A3),D4 reads its displacement from memory",
         {0x090B, 0x0000},
         0x0002,
         true,
         [&] { return g_cpu.d[4] & 0xFFFF; },
         0x1122,
         0x2200},
        {"MOVEM.W (A3),regs reads its mask from memory",
         {0x4C93, 0x0000},
         0x0020,
         true,
         [&] { return g_cpu.d[5]; },
         0x55555555,
         0x00001100},
        {"BSR.W reads its displacement from memory",
         {0x6100, 0x0010},
         0x0020,
         true,
         [&] { return g_cpu.pc; },
         0x1014,
         0x1024},
        {"ADDI.W #imm,D6 uses the prefetched word", {0x0646, 0x0001}, 0x0002, false, [&] { return g_cpu.d[6]; }, 1, 2},
        {"BRA.W uses the prefetched word", {0x6000, 0x0010}, 0x0020, false, [&] { return g_cpu.pc; }, 0x1014, 0x1024},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Fresh();
        Code(kCodeAt, {0x3481});  // MOVE.W D1,(A2)
        uint32_t a = kCodeAt + 2;
        for (uint16_t w : r.code) {
            Poke16(a, w);
            a += 2;
        }
        Start(kCodeAt);
        g_cpu.a[2] = kCodeAt + 4;
        // The new word is nonzero in each row, so the store itself clears Z and C. The rows that
        // set a flag through ORI therefore start with it clear.
        g_cpu.d[1] = r.newWord;
        g_cpu.a[3] = 0x3000;
        Poke16(0x3000, 0x1100);
        Poke16(0x3002, 0x2200);
        g_cpu.d[3] = 2;
        g_cpu.d[5] = 0x55555555;
        g_cpu.d[6] = 0;
        // The first step performs the store and the second runs the instruction whose extension
        // word was overwritten.
        Step(2);
        EXPECT_EQ(r.observed(), r.direct ? r.fromNew : r.fromOld);
        // Reading past the prefetch leaves its address different from the program counter, so the
        // prefetched words are not used for the following opcode either.
        if (r.direct) {
            EXPECT_NE(g_cpuPrefetchAddress, g_cpu.pc) << "the next opcode comes from memory";
        }
    }
}

TEST_F(Moves, IllegalEncodingsTrap) {
    // These are a byte move to an address register (0x1040), destinations in mode 7 with register
    // 2 or 7, such as 0x15C0 and 0x2FC0, and sources in mode 7 with register 5, such as 0x103D.
    for (uint16_t op : {0x1040, 0x15C0, 0x103D, 0x25C0, 0x2FC0, 0x2FFC, 0x35C0, 0x303D}) {
        Fresh();
        Vector(4, 0x5000);
        Code(kCodeAt, {op});
        Start(kCodeAt);
        Step();
        EXPECT_EQ(g_cpu.pc, 0x5000u) << std::hex << op;
        EXPECT_EQ(Peek32(0x7FFC), kCodeAt) << std::hex << op;
    }
    // Close neighbours that must stay legal, among them a PC-relative source (0x11FA) and word and
    // long moves to an address register (0x3040, 0x2040).
    for (uint16_t op : {0x11FA, 0x2080, 0x2040, 0x3040, 0x2E7C, 0x2F00})
        EXPECT_NE(g_opcodeTable[op], &Cpu::IllegalInstruction) << std::hex << op;
}

}  // namespace
