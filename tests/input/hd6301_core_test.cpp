// HD6301 interpreter: cycles of every opcode, results and flags, the memory
// map, WAI and SLP, traps and interrupt order.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/input/hd6301_fixture.h"

namespace {

// The published HD6301 cycle counts; 12 for undefined opcodes (they trap).
// WAI (0x3E) is given for I clear; SLP (0x1A) for nothing pending.
constexpr int PublishedCycles[256] = {
    // 0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    12, 1,  12, 12, 1,  1,  1, 1,  1, 1, 1, 1,  1,  1,  1,  1,   // 0x
    1,  1,  12, 12, 12, 12, 1, 1,  2, 2, 4, 1,  12, 12, 12, 12,  // 1x
    3,  3,  3,  3,  3,  3,  3, 3,  3, 3, 3, 3,  3,  3,  3,  3,   // 2x
    1,  1,  3,  3,  1,  1,  4, 4,  4, 5, 1, 10, 5,  7,  1,  12,  // 3x
    1,  12, 12, 1,  1,  12, 1, 1,  1, 1, 1, 12, 1,  1,  12, 1,   // 4x
    1,  12, 12, 1,  1,  12, 1, 1,  1, 1, 1, 12, 1,  1,  12, 1,   // 5x
    6,  7,  7,  6,  6,  7,  6, 6,  6, 6, 6, 5,  6,  4,  3,  5,   // 6x
    6,  6,  6,  6,  6,  6,  6, 6,  6, 6, 6, 4,  6,  4,  3,  5,   // 7x
    2,  2,  2,  3,  2,  2,  2, 12, 2, 2, 2, 2,  3,  5,  3,  12,  // 8x
    3,  3,  3,  4,  3,  3,  3, 3,  3, 3, 3, 3,  4,  5,  4,  4,   // 9x
    4,  4,  4,  5,  4,  4,  4, 4,  4, 4, 4, 4,  5,  5,  5,  5,   // Ax
    4,  4,  4,  5,  4,  4,  4, 4,  4, 4, 4, 4,  5,  6,  5,  5,   // Bx
    2,  2,  2,  3,  2,  2,  2, 12, 2, 2, 2, 2,  3,  12, 3,  12,  // Cx
    3,  3,  3,  4,  3,  3,  3, 3,  3, 3, 3, 3,  4,  4,  4,  4,   // Dx
    4,  4,  4,  5,  4,  4,  4, 4,  4, 4, 4, 4,  5,  5,  5,  5,   // Ex
    4,  4,  4,  5,  4,  4,  4, 4,  4, 4, 4, 4,  5,  5,  5,  5,   // Fx
};

bool IsUndefined(int op) {
    static const int undefined[] = {0x00, 0x02, 0x03, 0x12, 0x13, 0x14, 0x15, 0x1C, 0x1D, 0x1E, 0x1F, 0x41, 0x42,
                                    0x45, 0x4B, 0x4E, 0x51, 0x52, 0x55, 0x5B, 0x5E, 0x87, 0x8F, 0xC7, 0xCD, 0xCF};
    for (int u : undefined)
        if (u == op) return true;
    return false;
}

}  // namespace

TEST_F(Hd6301Test, EveryOpcodeTakesItsPublishedCycles) {
    std::vector<std::string> wrong;
    for (int op = 0; op < 256; ++op) {
        SetUp();
        k.ccr = 0xC0;  // I clear, so WAI waits one cycle at a time
        // Operands 0x90: direct RAM 0x90, indexed 0x90, extended 0x9090.
        Load(0x2000, {static_cast<uint8_t>(op), 0x90, 0x90, 0x90});
        int cycles = Step();
        if (cycles != PublishedCycles[op]) {
            char text[64];
            std::snprintf(text, sizeof(text), "%02X: %d, published %d", op, cycles, PublishedCycles[op]);
            wrong.push_back(text);
        }
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST_F(Hd6301Test, UndefinedOpcodesTrapWithTheirOwnAddress) {
    for (int op = 0; op < 256; ++op) {
        if (!IsUndefined(op)) continue;
        SetUp();
        k.pc = 0x1234;
        k.x = 0x5678;
        k.a = 0x11;
        k.b = 0x22;
        k.ccr = 0xC5;
        Load(0x1234, {static_cast<uint8_t>(op)});
        Step();
        SCOPED_TRACE(op);
        EXPECT_EQ(k.pc, StackWord(0xFFEE));
        EXPECT_EQ(k.sp, 0x00F0 - 7);
        EXPECT_EQ(StackWord(0xEF), 0x1234);  // the undefined opcode itself
        EXPECT_EQ(StackWord(0xED), 0x5678);
        EXPECT_EQ(g_keyboardSpace[0xEC], 0x11);
        EXPECT_EQ(g_keyboardSpace[0xEB], 0x22);
        EXPECT_EQ(g_keyboardSpace[0xEA], 0xC5);
        EXPECT_TRUE(k.ccr & Ccr::I);
    }
}

// One instruction from a given state; the expected state after it.
struct FlagCase {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t a, b, ccr;
    uint16_t x;
    uint8_t wantA, wantB, wantCcr;
    uint16_t wantX;
};

TEST_F(Hd6301Test, ResultsAndFlags) {
    constexpr uint8_t H = Ccr::H, N = Ccr::N, Z = Ccr::Z, V = Ccr::V, C = Ccr::C;
    const FlagCase cases[] = {
        {"SUBD 0xCCCB from 0x7F02", {0x83, 0xCC, 0xCB}, 0x7F, 0x02, 0, 0, 0xB2, 0x37, N | V | C, 0},
        {"ADDD sets N from bit 15", {0xC3, 0x00, 0x01}, 0x7F, 0xFF, 0, 0, 0x80, 0x00, N | V, 0},
        {"ADDD carry out", {0xC3, 0x00, 0x02}, 0xFF, 0xFF, 0, 0, 0x00, 0x01, C, 0},
        {"ADDA half carry", {0x8B, 0x08}, 0x08, 0, 0, 0, 0x10, 0, H, 0},
        {"ADDA signed overflow", {0x8B, 0x01}, 0x7F, 0, 0, 0, 0x80, 0, H | N | V, 0},
        {"ADCA adds the carry", {0x89, 0x00}, 0xFF, 0, C, 0, 0x00, 0, H | Z | C, 0},
        {"SBCA borrows", {0x82, 0x00}, 0x00, 0, C, 0, 0xFF, 0, N | C, 0},
        {"CMPA equal", {0x81, 0x42}, 0x42, 0, N | C, 0, 0x42, 0, Z, 0},
        {"LSRA of 0x01", {0x44}, 0x01, 0, 0, 0, 0x00, 0, Z | V | C, 0},
        {"ASLA of 0x80", {0x48}, 0x80, 0, 0, 0, 0x00, 0, Z | V | C, 0},
        {"ASRA keeps the sign", {0x47}, 0x81, 0, 0, 0, 0xC0, 0, N | C, 0},
        {"RORA through the carry", {0x46}, 0x02, 0, C, 0, 0x81, 0, N | V, 0},
        {"ROLA through the carry", {0x49}, 0x40, 0, C, 0, 0x81, 0, N | V, 0},
        {"NEGA of 0x80", {0x40}, 0x80, 0, 0, 0, 0x80, 0, N | V | C, 0},
        {"NEGA of 0", {0x40}, 0x00, 0, C, 0, 0x00, 0, Z, 0},
        {"COMA sets C", {0x43}, 0xFF, 0, V, 0, 0x00, 0, Z | C, 0},
        {"DECA of 0x80", {0x4A}, 0x80, 0, C, 0, 0x7F, 0, V | C, 0},
        {"INCB of 0x7F", {0x5C}, 0, 0x7F, 0, 0, 0, 0x80, N | V, 0},
        {"TSTA clears V and C", {0x4D}, 0x80, 0, V | C, 0, 0x80, 0, N, 0},
        {"CLRB", {0x5F}, 0, 0x55, N | V | C, 0, 0, 0x00, Z, 0},
        {"LDAA clears V", {0x86, 0x00}, 0x12, 0, V | C, 0, 0x00, 0, Z | C, 0},
        {"ANDB", {0xC4, 0x0F}, 0, 0xF3, 0, 0, 0, 0x03, 0, 0},
        {"BITA does not store", {0x85, 0x80}, 0xC0, 0, 0, 0, 0xC0, 0, N, 0},
        {"EORA", {0x88, 0xFF}, 0x0F, 0, 0, 0, 0xF0, 0, N, 0},
        {"ORAB", {0xCA, 0x01}, 0, 0x00, Z, 0, 0, 0x01, 0, 0},
        {"ABA", {0x1B}, 0x70, 0x10, 0, 0, 0x80, 0x10, N | V, 0},
        {"SBA", {0x10}, 0x10, 0x20, 0, 0, 0xF0, 0x20, N | C, 0},
        {"CBA", {0x11}, 0x10, 0x10, 0, 0, 0x10, 0x10, Z, 0},
        {"TAB", {0x16}, 0x80, 0, V, 0, 0x80, 0x80, N, 0},
        {"MUL carry from bit 7", {0x3D}, 0x10, 0x18, 0, 0, 0x01, 0x80, C, 0},
        {"ABX unsigned", {0x3A}, 0, 0xFF, 0, 0x1000, 0, 0xFF, 0, 0x10FF},
        {"XGDX", {0x18}, 0x12, 0x34, 0, 0xABCD, 0xAB, 0xCD, 0, 0x1234},
        {"INX to zero", {0x08}, 0, 0, 0, 0xFFFF, 0, 0, Z, 0x0000},
        {"DEX", {0x09}, 0, 0, Z, 0x0001, 0, 0, Z, 0x0000},
        {"LSRD", {0x04}, 0x00, 0x01, 0, 0, 0x00, 0x00, Z | V | C, 0},
        {"ASLD", {0x05}, 0x40, 0x00, 0, 0, 0x80, 0x00, N | V, 0},
        {"CPX compares all four flags", {0x8C, 0x80, 0x00}, 0, 0, 0, 0x7FFF, 0, 0, N | V | C, 0x7FFF},
        {"LDX immediate", {0xCE, 0x80, 0x00}, 0, 0, Z | V, 0, 0, 0, N, 0x8000},
        {"TAP forces bits 6 and 7", {0x06}, 0x05, 0, 0, 0, 0x05, 0, Z | C, 0},
        {"DAA 0x9A with C clear", {0x19}, 0x9A, 0, 0, 0, 0x00, 0, Z | C, 0},
        {"DAA 0x0A, half carry rule", {0x19}, 0x0A, 0, 0, 0, 0x10, 0, 0, 0},
        {"DAA sets V for 0x7A, C clear", {0x19}, 0x7A, 0, 0, 0, 0x80, 0, N | V, 0},
        {"DAA sets V for 0x1A, C set", {0x19}, 0x1A, 0, C, 0, 0x80, 0, N | V | C, 0},
        {"DAA clears V for 0x19, C set", {0x19}, 0x19, 0, C | V, 0, 0x79, 0, C, 0},
        {"DAA clears V for 0x80, C clear", {0x19}, 0x80, 0, V, 0, 0x80, 0, N, 0},
        {"DAA with H", {0x19}, 0x21, 0, H, 0, 0x27, 0, H, 0},
    };
    for (const FlagCase& c : cases) {
        SetUp();
        k.a = c.a;
        k.b = c.b;
        k.x = c.x;
        k.ccr = static_cast<uint8_t>(0xC0 | Ccr::I | c.ccr);
        for (size_t i = 0; i < c.code.size(); ++i) g_keyboardSpace[0x2000 + i] = c.code[i];
        Step();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(k.a, c.wantA);
        EXPECT_EQ(k.b, c.wantB);
        EXPECT_EQ(k.x, c.wantX);
        EXPECT_EQ(k.ccr & 0x2F, c.wantCcr);
        EXPECT_EQ(k.pc, 0x2000 + c.code.size());
    }
}

TEST_F(Hd6301Test, ConditionalBranches) {
    constexpr uint8_t N = Ccr::N, Z = Ccr::Z, V = Ccr::V, C = Ccr::C;
    struct {
        uint8_t op, ccr;
        bool taken;
    } cases[] = {
        {0x2E, N | V, true},                    // BGT: N and V set, Z clear
        {0x2E, N | Z, false},                   // BGT: N and Z set
        {0x2C, N | V, true},                    // BGE
        {0x2D, N, true},                        // BLT
        {0x2F, Z, true},                        // BLE
        {0x2F, 0, false},     {0x22, 0, true},  // BHI
        {0x22, C, false},     {0x23, Z, true},  // BLS
        {0x21, 0, false},                       // BRN
        {0x2B, N, true},                        // BMI
        {0x29, V, true},                        // BVS
    };
    for (auto& c : cases) {
        SetUp();
        k.ccr = static_cast<uint8_t>(0xC0 | Ccr::I | c.ccr);
        Load(0x2000, {c.op, 0x10});
        EXPECT_EQ(Step(), 3);
        EXPECT_EQ(k.pc, c.taken ? 0x2012 : 0x2002) << std::hex << int(c.op) << " ccr " << int(c.ccr);
    }
}

TEST_F(Hd6301Test, MemoryMap) {
    // STAA to 0x1000 changes nothing; STAA to 0x90 writes RAM.
    k.a = 0x5A;
    Load(0x2000, {0xB7, 0x10, 0x00, 0x97, 0x90, 0x96, 0x20});
    Step();
    EXPECT_EQ(g_keyboardSpace[0x1000], 0xFF);
    Step();
    EXPECT_EQ(g_keyboardSpace[0x90], 0x5A);
    // LDAA from 0x20 reads 0xFF (no register there).
    g_keyboardSpace[0x20] = 0x00;
    Step();
    EXPECT_EQ(k.a, 0xFF);

    // A word store at 0x00FF: high byte to RAM 0xFF, low byte dropped.
    SetUp();
    k.x = 0x1234;
    Load(0x2000, {0xFF, 0x00, 0xFF});  // STX $00FF
    Step();
    EXPECT_EQ(g_keyboardSpace[0xFF], 0x12);
    EXPECT_EQ(g_keyboardSpace[0x100], 0xFF);

    // A word store at 0x7F: register 0x7F ignored, RAM 0x80 takes the low byte.
    SetUp();
    k.x = 0xABCD;
    Load(0x2000, {0xDF, 0x7F});  // STX $7F
    Step();
    EXPECT_EQ(g_keyboardSpace[0x80], 0xCD);
    EXPECT_EQ(g_keyboardSpace[0x7F], 0xFF);

    // A word read at 0xFFFF takes its low byte from register 0x00, which
    // reads 0xFF whatever the DDR image holds.
    SetUp();
    KeyboardProcessor::WriteRegister(Hd6301Reg::Ddr1, 0x00);
    Load(0x2000, {0xFE, 0xFF, 0xFF});  // LDX $FFFF
    Step();
    EXPECT_EQ(k.x, (g_keyboardSpace[0xFFFF] << 8) | 0xFF);

    // Opcodes and operands below 0x80 come straight from the space.
    SetUp();
    k.pc = 0x0050;
    Load(0x0050, {0x86, 0x42});  // LDAA #$42 in the register area
    Step();
    EXPECT_EQ(k.a, 0x42);

    // Read-modify-write on a register: read once, written once.
    SetUp();
    KeyboardProcessor::WriteRegister(Hd6301Reg::Ddr3, 0xFF);
    KeyboardProcessor::WriteRegister(Hd6301Reg::Port3, 0x0F);
    Load(0x2000, {0x71, 0xF3, 0x06});  // AIM #$F3,$06
    EXPECT_EQ(Step(), 6);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::Port3], 0x03);
    // Results aimed at 0x0100 and above vanish.
    Load(0x2003, {0x7C, 0x30, 0x00});  // INC $3000
    Step();
    EXPECT_EQ(g_keyboardSpace[0x3000], 0xFF);
}

TEST_F(Hd6301Test, StackOperationsFollowTheMap) {
    // PSHX writes low then high going down; PULX reads them back.
    k.x = 0x1234;
    Load(0x2000, {0x3C, 0xCE, 0x00, 0x00, 0x38, 0x8D, 0x02, 0x01, 0x01, 0x39});
    EXPECT_EQ(Step(), 5);
    EXPECT_EQ(k.sp, 0xEE);
    EXPECT_EQ(StackWord(0xEF), 0x1234);
    Step();
    Step();
    EXPECT_EQ(k.x, 0x1234);
    EXPECT_EQ(k.sp, 0xF0);
    // BSR pushes the address after it; RTS returns there.
    EXPECT_EQ(Step(), 5);
    EXPECT_EQ(k.pc, 0x2009);
    EXPECT_EQ(StackWord(0xEF), 0x2007);
    Step();
    EXPECT_EQ(k.pc, 0x2007);
    // A push at 0x0100 and above writes nothing.
    SetUp();
    k.sp = 0x0200;
    k.a = 0x77;
    Load(0x2000, {0x36});
    Step();
    EXPECT_EQ(g_keyboardSpace[0x200], 0xFF);
    EXPECT_EQ(k.sp, 0x1FF);
    // RTI restores everything and forces CCR bits 6 and 7.
    SetUp();
    Load(0xE9, {0x00, 0x0B, 0x22, 0x11, 0x56, 0x78, 0x30, 0x00});
    k.sp = 0xE8;
    Load(0x2000, {0x3B});
    EXPECT_EQ(Step(), 10);
    EXPECT_EQ(k.ccr, 0xC0);
    EXPECT_EQ(k.b, 0x0B);
    EXPECT_EQ(k.a, 0x22);
    EXPECT_EQ(k.x, 0x1156);
    EXPECT_EQ(k.pc, 0x7830);
}

TEST_F(Hd6301Test, WaitForInterrupt) {
    // I clear: one cycle per step on itself until a request comes, which is
    // taken with the address after the WAI stacked.
    k.ccr = 0xC0;
    Load(0x2000, {0x3E});
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(k.pc, 0x2000);
    EXPECT_EQ(Step(), 1);
    k.pendingInterrupts = 0x04;
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(StackWord(0xEF), 0x2001);
    EXPECT_EQ(k.pc, StackWord(0xFFF4));

    // I set: idles to the end of the run, rounded up to a whole cycle.
    SetUp();
    Load(0x2000, {0x3E});
    g_cpu.odometer = 1000;  // keyboard time 3989
    g_keyboardTime = 0;
    KeyboardProcessor::RunUntil();
    EXPECT_EQ(k.stepCycles, (3989 + 31) / 32);
    EXPECT_EQ(k.pc, 0x2000);
    EXPECT_GE(g_keyboardTime, 3989);
}

TEST_F(Hd6301Test, Sleep) {
    Load(0x2000, {0x1A, 0x01});
    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(k.pc, 0x2000);
    // A request with I set ends the sleep without being taken.
    k.pendingInterrupts = 0x04;
    EXPECT_EQ(Step(), 4);
    EXPECT_EQ(k.pc, 0x2001);
    // With I clear it is taken, with the address after the SLP stacked.
    SetUp();
    k.ccr = 0xC0;
    Load(0x2000, {0x1A});
    Step();
    k.pendingInterrupts = 0x01;
    Step();
    EXPECT_EQ(StackWord(0xEF), 0x2001);
    EXPECT_EQ(k.pc, StackWord(0xFFF0));
}

TEST_F(Hd6301Test, InterruptOrderAndTiming) {
    // Compare (bit 2) wins over overflow (bit 1); entry costs 12 cycles and
    // stacks PC, X, A, B and CCR with I then set.
    k.ccr = 0xC0;
    k.pendingInterrupts = 0x06;
    k.x = 0x4321;
    Load(0x2000, {0x01});
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(k.pc, StackWord(0xFFF4));
    EXPECT_EQ(StackWord(0xEF), 0x2000);
    EXPECT_EQ(StackWord(0xED), 0x4321);
    EXPECT_TRUE(k.ccr & Ccr::I);
    EXPECT_EQ(g_keyboardSpace[0xEA] & Ccr::I, 0);

    // A request the instruction itself makes is taken at the end of the same
    // step: TCSR enabling the compare interrupt while OCF is set.
    SetUp();
    k.ccr = 0xC0;
    g_keyboardSpace[Hd6301Reg::Tcsr] = Tcsr::Ocf;
    Load(0x2000, {0x86, Tcsr::Eoci, 0x97, 0x08});  // LDAA #EOCI; STAA TCSR
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(Step(), 3 + 12);
    EXPECT_EQ(StackWord(0xEF), 0x2004);

    // One the timer raises after the instruction waits for the next step.
    SetUp();
    k.ccr = 0xC0;
    KeyboardProcessor::WriteRegister(Hd6301Reg::Tcsr, Tcsr::Eoci);
    uint16_t match = static_cast<uint16_t>(k.freeRunningCounter + 2);
    KeyboardProcessor::WriteRegister(Hd6301Reg::OcrHigh, static_cast<uint8_t>(match >> 8));
    KeyboardProcessor::WriteRegister(Hd6301Reg::OcrLow, static_cast<uint8_t>(match));
    Load(0x2000, {0x86, 0x00, 0x01});
    EXPECT_EQ(Step(), 2);  // the match comes during this instruction
    EXPECT_EQ(k.pendingInterrupts & 0x04, 0x04);
    EXPECT_EQ(k.pc, 0x2002);
    EXPECT_EQ(Step(), 12);  // taken before the NOP
    EXPECT_EQ(StackWord(0xEF), 0x2002);
}

TEST_F(Hd6301Test, SoftwareInterrupt) {
    Load(0x2000, {0x3F});
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(StackWord(0xEF), 0x2001);
    EXPECT_EQ(k.pc, StackWord(0xFFFA));
}

TEST_F(Hd6301Test, RunLoopTimeBase) {
    // A run whose target is at or below the keyboard time does nothing.
    g_keyboardTime = 5000;
    g_cpu.odometer = 100;  // keyboard time 398
    Load(0x2000, {0x01});
    EXPECT_EQ(KeyboardProcessor::RunUntil(), 626);
    EXPECT_EQ(k.pc, 0x2000);
    EXPECT_EQ(g_keyboardTime, 5000);
    // A run ends at most one step past its target; NOPs are 32 units each.
    for (int i = 0; i < 64; ++i) g_keyboardSpace[0x2000 + i] = 0x01;
    g_keyboardTime = 0;
    g_cpu.odometer = 100;
    KeyboardProcessor::RunUntil();
    EXPECT_EQ(g_keyboardTime, 416);  // 13 NOPs: the first multiple of 32 at or past 398
    EXPECT_EQ(k.pc, 0x2000 + 13);
    // One frame of the 68000 is 639326 keyboard units.
    EXPECT_EQ(KeyboardTimeOfCpuCycle(160256), KeyboardUnitsPerFrame);
}

TEST_F(Hd6301Test, ResetState) {
    KeyboardProcessor::Reset();
    EXPECT_EQ(k.pc, StackWord(0xFFFE));
    EXPECT_EQ(k.sp, 0xFFFF);
    EXPECT_EQ(k.x, 0xFFFF);
    EXPECT_EQ(k.ccr, 0xFF);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::Trcsr], 0x20);
    EXPECT_EQ(KeyboardProcessor::ReadRegister(Hd6301Reg::P3csr), 0x27);
    EXPECT_EQ(g_keyboardSpace[Hd6301Reg::Tcsr], 0);
    EXPECT_EQ(g_keyboardSpace[0x90], 0xFF);
    EXPECT_EQ(g_keyboardSpace[KeyMatrixBase + 5], 0xFF);
    EXPECT_EQ(g_serialLink.sciByteTime, 40960);
    EXPECT_TRUE(g_serialLink.activity & LinkActivity::Noise);
    EXPECT_TRUE(g_serialLink.flags & LinkFlag::Active);
}
