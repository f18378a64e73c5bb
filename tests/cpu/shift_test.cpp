// The shifts and rotates of opcode line E against a model that moves one bit at
// a time, over the counts where the closed forms change (0, 1, size - 1, size,
// size + 1, 32, 33, 63, and 64 and 65 from a count register, which count 0 and
// 1), with their time and credit; and the memory forms.
#include <string>
#include <vector>

#include "tests/cpu/instruction_test.h"

namespace {

using CpuTest::InstructionTest;

// Runs line E shifts and rotates on the emulated CPU and compares results and flags with a slow
// one-bit model. The order of the enumerators is part of the encoding: RegisterShift puts the
// value into opcode bits 3 and 4, and it also indexes kTypeNames. The two looping register tests
// combine type, direction, size, count, operand and X, and work out the expected time themselves;
// the memory test uses fixed opcodes and results instead of the model.
enum Type { ASx, LSx, ROXx, ROx };
const char* const kTypeNames[] = {"AS", "LS", "ROX", "RO"};

struct Outcome {
    uint32_t value;
    uint32_t ccr;  // X N Z V C
};

// The 68000's definition, one bit per step: V is set when the most significant
// bit changes at any step of ASL; C is the last bit out (0 for no step, X for
// ROXx); X follows C except for ROx and for no step.
Outcome ShiftOneBitAtATime(Type type, bool left, int bytes, uint32_t value, unsigned count, uint32_t x) {
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1;
    const uint32_t msb = 1u << (bytes * 8 - 1);
    uint32_t v = value & mask, c = type == ROXx ? x : 0, overflow = 0;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t out = left ? (v & msb ? 1 : 0) : (v & 1);
        uint32_t in = 0;
        if (type == ASx && !left) in = v & msb ? 1 : 0;
        // The old X enters here and is replaced only at the end of the step, which makes ROXx a
        // rotation over one bit more than the operand size.
        if (type == ROXx) in = x;
        if (type == ROx) in = out;
        uint32_t before = v;
        v = left ? ((v << 1) | in) & mask : (v >> 1) | (in ? msb : 0);
        // V stays set once raised: ASL.B of $40 by 2 passes through $80 and ends at 0, with flags
        // $17.
        if (type == ASx && left && ((before ^ v) & msb)) overflow = 1;
        c = out;
        if (type != ROx) x = out;
    }
    uint32_t ccr = (x << 4) | (v & msb ? 8 : 0) | (v == 0 ? 4 : 0) | (overflow ? 2 : 0) | c;
    return {v, ccr};
}

// countField is a register number when countRegister is set, otherwise an immediate in which 0
// stands for 8. LSL.W D0,D0 is 0xE000 | 0x100 | 0x40 | 0x20 | 0x08 = 0xE168.
uint16_t RegisterShift(Type type, bool left, int sizeField, bool countRegister, unsigned countField, unsigned dy) {
    return static_cast<uint16_t>(0xE000 | (countField << 9) | (left ? 0x100 : 0) | (sizeField << 6) |
                                 (countRegister ? 0x20 : 0) | (type << 3) | dy);
}

class LinesShift : public InstructionTest {};

TEST_F(LinesShift, CountRegisterFormsAtTheBoundaries) {
    const uint32_t operands[] = {0x00000000, 0x80000001, 0x40000080, 0xC0008000, 0x12345678, 0xFFFFFFFF, 0x7FFFFFFE};
    for (int type = 0; type < 4; ++type)
        for (int left = 0; left < 2; ++left)
            for (int sizeField = 0; sizeField < 3; ++sizeField) {
                int bytes = 1 << sizeField;
                unsigned bits = bytes * 8;
                const unsigned counts[] = {0, 1, bits - 1, bits, bits + 1, 32, 33, 63, 64, 65};
                for (unsigned count : counts)
                    for (uint32_t operand : operands)
                        for (uint32_t x = 0; x < 2; ++x) {
                            // GoogleTest calls SetUp once per test, so it is called again here to
                            // start each combination from the fixture's initial state.
                            SetUp();
                            g_cpu.d[3] = operand;
                            g_cpu.d[5] = count;
                            // N, Z, V and C go in set, so a flag that the shift fails to clear
                            // shows up as a mismatch.
                            SetCcr(x << 4 | 0x0F);
                            int32_t charged = Run({RegisterShift(Type(type), left, sizeField, true, 5, 3)}, 0);
                            unsigned n = count & 63;
                            Outcome want = ShiftOneBitAtATime(Type(type), left, bytes, operand, n, x);
                            uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << bits) - 1;
                            std::string what = std::string(kTypeNames[type]) + (left ? "L." : "R.") + "bwl"[sizeField] +
                                               " count " + std::to_string(count) + " of " + std::to_string(operand) +
                                               " X " + std::to_string(x);
                            EXPECT_EQ(g_cpu.d[3], (operand & ~mask) | want.value) << what;
                            EXPECT_EQ(Ccr(), want.ccr) << what;
                            int32_t base = bytes == 4 ? 8 : 6;
                            // Two cycles per step, rounded up to a multiple of 4: a word shifted
                            // by 2 takes 6 + 4 = 10 and is charged 12.
                            EXPECT_EQ(charged, (base + 2 * static_cast<int32_t>(n) + 3) & ~3) << what;
                            // The recorded time leaves out the steps here, unlike the immediate
                            // form, whose recorded time includes them.
                            EXPECT_EQ(g_cpuLastInstructionCycles, base) << what;
                            // The credit depends on the size and a nonzero count, not on the
                            // rounding: a word shifted by 1 takes exactly 8 cycles and still
                            // leaves 4.
                            EXPECT_EQ(g_cpuPairingCredit, bytes != 4 && n != 0 ? 4 : 0) << what;
                            EXPECT_EQ(g_cpu.d[5], count) << what;
                        }
            }
}

TEST_F(LinesShift, ImmediateCounts) {
    const uint32_t operands[] = {0x00000001, 0x80000000, 0x55AA55AA, 0xFF00FF00};
    for (int type = 0; type < 4; ++type)
        for (int left = 0; left < 2; ++left)
            for (int sizeField = 0; sizeField < 3; ++sizeField)
                for (unsigned field = 0; field < 8; ++field)
                    for (uint32_t operand : operands)
                        for (uint32_t x = 0; x < 2; ++x) {
                            SetUp();
                            int bytes = 1 << sizeField;
                            unsigned n = field == 0 ? 8 : field;
                            g_cpu.d[6] = operand;
                            SetCcr(x << 4);
                            int32_t charged = Run({RegisterShift(Type(type), left, sizeField, false, field, 6)}, 0);
                            Outcome want = ShiftOneBitAtATime(Type(type), left, bytes, operand, n, x);
                            uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1;
                            std::string what = std::string(kTypeNames[type]) + (left ? "L." : "R.") + "bwl"[sizeField] +
                                               " #" + std::to_string(n) + " of " + std::to_string(operand);
                            EXPECT_EQ(g_cpu.d[6], (operand & ~mask) | want.value) << what;
                            EXPECT_EQ(Ccr(), want.ccr) << what;
                            int32_t exact = (bytes == 4 ? 8 : 6) + 2 * static_cast<int32_t>(n);
                            EXPECT_EQ(charged, (exact + 3) & ~3) << what;
                            EXPECT_EQ(g_cpuLastInstructionCycles, exact) << what;
                            // Here the credit appears only when rounding added 2 cycles: a word
                            // shifted by 1 takes 8 and leaves none, while a shift by 2 takes 10,
                            // is charged 12 and leaves 4.
                            EXPECT_EQ(g_cpuPairingCredit, (exact & 3) == 2 ? 4 : 0) << what;
                        }
}

// The count comes from the count register as it was before the shift.
TEST_F(LinesShift, CountRegisterIsTheShiftedRegister) {
    g_cpu.d[0] = 0x00010004;  // count 4 from the low 6 bits
    Run({0xE168});            // LSL.W D0,D0
    EXPECT_EQ(g_cpu.d[0], 0x00010040u);
}

// Memory forms hold the type in bits 9 and 10 instead of 3 and 4, with bits 6 and 7 both set, so
// the opcodes are written out.
TEST_F(LinesShift, MemoryFormsShiftAWordByOne) {
    struct Case {
        const char* name;
        uint16_t op;
        uint16_t word;
        uint32_t x;
        uint16_t result;
        uint32_t ccr;
    };
    // ASL of $4000 changes the sign and sets V; $C000 keeps the sign and sets X and C instead. ROR
    // goes in with X set and ROL with X clear, to show that neither changes it.
    const Case cases[] = {
        {"ASL 4000", 0xE1D0, 0x4000, 0, 0x8000, 0x0A},    {"ASL C000", 0xE1D0, 0xC000, 0, 0x8000, 0x19},
        {"ASR 8001", 0xE0D0, 0x8001, 0, 0xC000, 0x19},    {"LSR 0001", 0xE2D0, 0x0001, 0, 0x0000, 0x15},
        {"LSL 8000", 0xE3D0, 0x8000, 0, 0x0000, 0x15},    {"ROXR X 0000", 0xE4D0, 0x0000, 1, 0x8000, 0x08},
        {"ROXL X 8000", 0xE5D0, 0x8000, 1, 0x0001, 0x11}, {"ROL 8000", 0xE7D0, 0x8000, 0, 0x0001, 0x01},
        {"ROR 0001 X", 0xE6D0, 0x0001, 1, 0x8000, 0x19},
    };
    for (const Case& c : cases) {
        SetUp();
        g_cpu.a[0] = 0x2000;
        Poke16(0x2000, c.word);
        SetCcr(c.x << 4);
        Run({c.op});
        EXPECT_EQ(Peek16(0x2000), c.result) << c.name;
        EXPECT_EQ(Ccr(), c.ccr) << c.name;
    }
    // Steps of the address register, after the write.
    g_cpu.a[0] = 0x2000;
    Run({0xE2D8});  // LSR (A0)+
    EXPECT_EQ(g_cpu.a[0], 0x2002u);
    // The operand is placed at 0x7FFE because A7 steps down by 2 from 0x8000 before the access.
    Poke16(0x7FFE, 0x0003);
    Run({0xE3E7});  // LSL -(A7)
    EXPECT_EQ(g_cpu.a[7], 0x7FFEu);
    EXPECT_EQ(Peek16(0x7FFE), 0x0006u);
    Poke16(0x2010, 0x0101);
    Run({0xE7F8, 0x2010});  // ROL abs.W
    EXPECT_EQ(Peek16(0x2010), 0x0202u);
}

}  // namespace
