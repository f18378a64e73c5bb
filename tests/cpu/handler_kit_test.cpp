// The handler kit: operand access per addressing mode, flags, part timing and
// the pairing credit, run through test handlers placed in the opcode table.
#include "cpu/handler_kit.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

using namespace Cpu;
using CpuTest::CpuFixture;
using CpuTest::g_recorder;

// Tests the pieces from which instruction handlers are built. The Kit tests put a small handler
// into the opcode table and let Execute dispatch it, so operand access, faults, timing and credit
// behave as in a real instruction. Results come back through g_value, the registers, the odometer
// and the recorder's log. The flag and condition tests skip that path and call the helpers
// directly, exchanging values through g_cpuRun.nzvc and g_cpuXFlag. The decoder test is settled
// largely at compile time.
class Kit : public CpuFixture {
protected:
    // The opcode table is global and RunAs overwrites entries in it. Without this rebuild, later
    // tests in the same process would still dispatch to the test handlers.
    void TearDown() override { BuildOpcodeTable(); }
    // Run handler h once as opcode op at 0x1000, followed by the given words.
    void RunAs(uint16_t op, OpcodeHandler h, std::initializer_list<uint16_t> words = {}) {
        g_opcodeTable[op] = h;
        Poke16(0x1000, op);
        uint32_t a = 0x1002;
        for (uint16_t w : words) {
            Poke16(a, w);
            a += 2;
        }
        Start(0x1000, 0x2700, 0x8000);
        Cpu::Execute(0);
    }
};

uint32_t g_value;

// With the default Reg the register number comes from opcode bits 0-2. An explicit number fixes it
// at compile time, which the rows marked "baked" use to reach A7.
template <Ea M, int Size, int Reg = RegFromOpcode>
void ReadOperand(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    g_value = Operand<M, Size, Reg>::Read();
    FinishRounded(4);
}

// The value written is wider than a byte or word operand, so a write that touches too much of its
// target shows up.
template <Ea M, int Size, int Reg = RegFromOpcode>
void WriteOperand(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    Operand<M, Size, Reg>::Write(0xA5A5A5A5);
    FinishRounded(4);
}

TEST_F(Kit, SourceOperandsByMode) {
    struct Case {
        const char* what;
        OpcodeHandler handler;
        // These are the extension words, placed from 0x1002 on. Each one the operand consumes
        // moves the final pc on by 2.
        std::initializer_list<uint16_t> words;
        uint32_t value;
        uint32_t a3After;
        // A byte step through A7 is 2 and not 1, which keeps the stack pointer even: 0x8000
        // becomes 0x8002 or 0x7FFE. A3 steps by the operand size.
        uint32_t a7After;
        uint32_t pcAfter;
    } cases[] = {
        {"(A3).W", &ReadOperand<Ea::Ind, 2>, {}, 0x1122, 0x2000, 0x8000, 0x1002},
        {"(A3)+.B", &ReadOperand<Ea::PostInc, 1>, {}, 0x11, 0x2001, 0x8000, 0x1002},
        {"(A3)+.L", &ReadOperand<Ea::PostInc, 4>, {}, 0x11223344, 0x2004, 0x8000, 0x1002},
        {"-(A3).W", &ReadOperand<Ea::PreDec, 2>, {}, 0xEEFF, 0x1FFE, 0x8000, 0x1002},
        {"(A7)+.B baked", &ReadOperand<Ea::PostInc, 1, 7>, {}, 0x55, 0x2000, 0x8002, 0x1002},
        {"-(A7).B baked", &ReadOperand<Ea::PreDec, 1, 7>, {}, 0x77, 0x2000, 0x7FFE, 0x1002},
        {"d16(A3)", &ReadOperand<Ea::Disp16, 2>, {0xFFFE}, 0xEEFF, 0x2000, 0x8000, 0x1004},
        {"d8(A3,D1.W)", &ReadOperand<Ea::Index, 2>, {0x10FE}, 0x1122, 0x2000, 0x8000, 0x1004},
        {"d8(A3,A2.L)", &ReadOperand<Ea::Index, 2>, {0xA802}, 0x7788, 0x2000, 0x8000, 0x1004},
        {"abs.W", &ReadOperand<Ea::AbsW, 2>, {0x2002}, 0x3344, 0x2000, 0x8000, 0x1004},
        {"abs.L", &ReadOperand<Ea::AbsL, 4>, {0x0000, 0x2004}, 0x55667788, 0x2000, 0x8000, 0x1006},
        {"d16(PC)", &ReadOperand<Ea::PcDisp16, 2>, {0x0FFE}, 0x1122, 0x2000, 0x8000, 0x1004},
        {"d8(PC,D1.W)", &ReadOperand<Ea::PcIndex, 2>, {0x10FC}, 0xA003, 0x2000, 0x8000, 0x1004},
        {"#imm.B", &ReadOperand<Ea::Imm, 1>, {0x12AB}, 0xAB, 0x2000, 0x8000, 0x1004},
        {"#imm.L", &ReadOperand<Ea::Imm, 4>, {0x1234, 0x5678}, 0x12345678, 0x2000, 0x8000, 0x1006},
        {"D3.W", &ReadOperand<Ea::Dn, 2>, {}, 0xBEEF, 0x2000, 0x8000, 0x1002},
        {"A3.B", &ReadOperand<Ea::An, 1>, {}, 0x00, 0x2000, 0x8000, 0x1002},
    };
    for (const Case& c : cases) {
        SetUp();
        Poke32(0x1FFC, 0xCCDDEEFF);
        Poke32(0x2000, 0x11223344);
        Poke32(0x2004, 0x55667788);
        Poke16(0x8000, 0x5500);
        Poke16(0x7FFE, 0x7700);
        // The upper half is there to be ignored by a .W index. With extension word 0x10FE the
        // address is 0x2000 - 2 + 2 = 0x2000, which holds 0x1122.
        g_cpu.d[1] = 0xFFFF0002;  // D1.W = 2
        // Used whole by the A2.L row: 0x2000 + 4 + 2 = 0x2006, which holds 0x7788.
        g_cpu.a[2] = 0x4;
        g_cpu.d[3] = 0xDEADBEEF;
        g_cpu.a[3] = 0x2000;
        g_value = 0;
        // PC-relative modes count from the extension word at 0x1002. So 0x0FFE reaches 0x2000, and
        // the indexed row reaches 0x1002 - 4 + 2 = 0x1000 and reads back this opcode, 0xA003.
        RunAs(0xA003, c.handler, c.words);  // bits 0-2 name register 3
        EXPECT_EQ(g_value, c.value) << c.what;
        EXPECT_EQ(g_cpu.a[3], c.a3After) << c.what;
        EXPECT_EQ(g_cpu.a[7], c.a7After) << c.what;
        EXPECT_EQ(g_cpu.pc, c.pcAfter) << c.what;
    }
}

TEST_F(Kit, DestinationsKeepTheRestOfARegister) {
    g_cpu.d[3] = 0x12345678;
    RunAs(0xA003, &WriteOperand<Ea::Dn, 1>);
    // The byte write replaces 0x78 and leaves the upper three bytes alone.
    EXPECT_EQ(g_cpu.d[3], 0x123456A5u);
    g_cpu.a[3] = 0x3000;
    RunAs(0xA003, &WriteOperand<Ea::PreDec, 2>);
    EXPECT_EQ(g_cpu.a[3], 0x2FFEu);
    EXPECT_EQ(Peek16(0x2FFE), 0xA5A5u);
}

// What follows the read is there to be missed: a fault inside Read must leave g_value, the flags
// and the 8 cycles untouched.
template <Ea M>
void FaultingRead(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    g_value = Operand<M, 2>::Read();
    SetNzvc(FlagN);
    FinishRounded(8);
}

TEST_F(Kit, AFaultEndsTheInstructionBeforeTheRegisterUpdate) {
    Vector(3, 0x3000);
    g_cpu.a[3] = 0x2001;
    g_value = 7;
    RunAs(0xA003, &FaultingRead<Ea::PostInc>);
    EXPECT_EQ(g_cpu.pc, 0x3000u);
    // The postincrement is applied after a successful read. Done earlier, it would leave 0x2003
    // here, and the handler could not restart the instruction with the old address.
    EXPECT_EQ(g_cpu.a[3], 0x2001u);
    EXPECT_EQ(g_value, 7u);
    EXPECT_EQ(g_cpu.sr & 0x0F, 0);
    EXPECT_EQ(g_cpu.odometer, 56);
}

// A part-timed handler: 4 before the read, 12 before the write, 4 after.
void PartTimedMove() {
    uint32_t v = Operand<Ea::Ind, 2>::Read();
    // A charge made before an access decides the time that access is seen at, so these steps must
    // stay in this order.
    Charge(12);
    Operand<Ea::AbsL, 2>::Write(v);
    SetLogicFlags<2>(v);
    // Receives the whole time, 20, and the part not yet charged, 4. The earlier parts of 4 and 12
    // are already on the odometer.
    FinishParts<Credit::Clear>(20, 4);
}
void PartTimedMoveEntry(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    Charge(4);
    PartTimedMove();
}

TEST_F(Kit, PartTimingShowsBusAlignedTimes) {
    // An address whose accesses go to the recorder, which logs the odometer time of each one: 4
    // for the read and 4 + 12 = 16 for the write.
    g_cpu.a[3] = 0xF00000;
    g_recorder.readValue = 0x8000;
    g_cpuPairingCredit = 4;
    RunAs(0xA003, &PartTimedMoveEntry, {0x00F0, 0x0010});
    ASSERT_EQ(g_recorder.log.size(), 2u);
    EXPECT_EQ(g_recorder.log[0].time, 4);
    EXPECT_EQ(g_recorder.log[1].time, 16);
    EXPECT_EQ(g_recorder.log[1].value, 0x8000u);
    EXPECT_EQ(g_cpu.odometer, 20);
    EXPECT_EQ(g_cpu.sr & 0x0F, FlagN);
    EXPECT_EQ(g_cpuPairingCredit, 0);
}

// Exact is the time before rounding up to a multiple of 4, and C says what finishing does to the
// pairing credit.
template <Credit C, int Exact>
void Timed(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    FinishRounded<C>(Exact);
}
// Taking the credit lowers the charge and uses the credit up. Finishing with 10 in the default
// mode does not create a new one.
void CreditReader(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    TakePairingCredit();
    FinishRounded(10);
}

TEST_F(Kit, PairingCreditRules) {
    // Default clears the credit after an exact multiple of 4 and otherwise leaves it as it was.
    // Clear and Keep ignore the time. FromTime sets it afresh: 6 rounded up to 8 gives 4, and an
    // exact 8 gives 0.
    struct Case {
        OpcodeHandler h;
        int32_t creditBefore;
        int32_t creditAfter;
        int32_t odometer;
    } cases[] = {
        {&Timed<Credit::Default, 8>, 4, 0, 8},
        {&Timed<Credit::Default, 6>, 4, 4, 8},
        {&Timed<Credit::Clear, 6>, 4, 0, 8},
        {&Timed<Credit::Keep, 8>, 4, 4, 8},
        {&Timed<Credit::FromTime, 6>, 0, 4, 8},
        {&Timed<Credit::FromTime, 8>, 4, 0, 8},
        {&CreditReader, 4, 0, 8},  // 10 exact (12 charged) less the 4 taken back
    };
    for (const Case& c : cases) {
        SetUp();
        g_cpuPairingCredit = c.creditBefore;
        RunAs(0xA000, c.h);
        EXPECT_EQ(g_cpuPairingCredit, c.creditAfter);
        EXPECT_EQ(g_cpu.odometer, c.odometer);
    }
}

TEST(KitFlags, ArithmeticFlags) {
    struct Case {
        char op;  // '+' add, '-' sub, 'c' compare
        int size;
        uint32_t src, dst;
        uint32_t nzvc;
        int x;  // -1: X untouched (stays 1)
    } cases[] = {
        {'+', 1, 0x01, 0x7F, FlagN | FlagV, 0},
        {'+', 1, 0x01, 0xFF, FlagZ | FlagC, 1},
        {'+', 2, 0x8000, 0x8000, FlagZ | FlagV | FlagC, 1},
        {'+', 4, 1, 2, 0, 0},
        {'-', 1, 0x01, 0x00, FlagN | FlagC, 1},
        {'-', 2, 0x0001, 0x8000, FlagV, 0},
        {'-', 4, 5, 5, FlagZ, 0},
        {'c', 1, 0x02, 0x01, FlagN | FlagC, -1},
        {'c', 4, 0x80000000, 0, FlagN | FlagV | FlagC, -1},
    };
    for (const Case& c : cases) {
        // X starts at 1 so that a compare, which must leave it alone, can be told from an
        // operation that clears it.
        g_cpuXFlag = 1;
        // The result is passed on unmasked. For bytes 0xFF + 0x01 it is 0x100, and the helper must
        // look at the low 8 bits to find Z.
        uint32_t r = c.op == '+' ? c.dst + c.src : c.dst - c.src;
        // The operand size is a template argument of the flag helpers, so the size in the table
        // has to be turned into one of three instantiations.
        auto run = [&]<int S>() {
            if (c.op == '+')
                SetAddFlags<S>(c.src, c.dst, r);
            else if (c.op == '-')
                SetSubFlags<S>(c.src, c.dst, r);
            else
                SetCompareFlags<S>(c.src, c.dst, r);
        };
        if (c.size == 1) run.template operator()<1>();
        if (c.size == 2) run.template operator()<2>();
        if (c.size == 4) run.template operator()<4>();
        EXPECT_EQ(g_cpuRun.nzvc, c.nzvc) << c.op << c.size << " " << c.src << "," << c.dst;
        EXPECT_EQ(g_cpuXFlag, c.x < 0 ? 1 : c.x) << c.op << c.size;
    }
    // As a word this is 0x8000, so N is set. The byte case below sees 0 in 0x100 and sets Z.
    SetLogicFlags<2>(0x18000);
    EXPECT_EQ(g_cpuRun.nzvc, FlagN);
    SetLogicFlags<1>(0x100);
    EXPECT_EQ(g_cpuRun.nzvc, FlagZ);
}

// The 68000's own definitions of the add and subtract flags, bit by bit, over
// every pair of byte operands and a spread of word and long ones; the operands
// carry bits above their size, which must not matter.
TEST(KitFlags, AddAndSubtractFlagsFollowTheBitFormulas) {
    auto check = [&]<int S>(uint32_t src, uint32_t dst) {
        constexpr uint32_t msb = SizeMsb<S>;
        const uint32_t sum = dst + src, difference = dst - src;
        auto nz = [](uint32_t r) { return ((r & msb) ? FlagN : 0) | ((r & SizeMask<S>) == 0 ? FlagZ : 0); };
        // Carry out of the top bit, rebuilt from the operands and the sum. For bytes 0xFF + 0x01
        // the sum's top bit is 0 while one operand's is 1, so a carry must have left it.
        const uint32_t addC = (((src & dst) | (~sum & (src | dst))) & msb) ? FlagC : 0;
        const uint32_t addV = ((src ^ sum) & (dst ^ sum) & msb) ? FlagV : 0;
        const uint32_t subC = (((src & ~dst) | (difference & ~dst) | (src & difference)) & msb) ? FlagC : 0;
        // Overflow needs operands of different sign and a result whose sign differs from dst. For
        // bytes 0x80 - 0x01 = 0x7F both hold.
        const uint32_t subV = ((src ^ dst) & (difference ^ dst) & msb) ? FlagV : 0;
        SetAddFlags<S>(src, dst, sum);
        if (g_cpuRun.nzvc != (nz(sum) | addV | addC) || g_cpuXFlag != (addC ? 1 : 0))
            return ::testing::AssertionFailure() << "add." << S << " " << std::hex << src << "," << dst;
        // The add may have left X at 0. Setting it to 1 lets the compare prove that it keeps X,
        // before the subtraction has to write it.
        g_cpuXFlag = 1;
        SetCompareFlags<S>(src, dst, difference);
        if (g_cpuRun.nzvc != (nz(difference) | subV | subC) || g_cpuXFlag != 1)
            return ::testing::AssertionFailure() << "cmp." << S << " " << std::hex << src << "," << dst;
        SetSubFlags<S>(src, dst, difference);
        if (g_cpuRun.nzvc != (nz(difference) | subV | subC) || g_cpuXFlag != (subC ? 1 : 0))
            return ::testing::AssertionFailure() << "sub." << S << " " << std::hex << src << "," << dst;
        return ::testing::AssertionSuccess();
    };
    for (uint32_t src = 0; src < 256; ++src)
        for (uint32_t dst = 0; dst < 256; ++dst) ASSERT_TRUE(check.template operator()<1>(src ^ 0xABCD00, dst));
    // Values around the sign and carry limits of words and longs, paired in both orders because
    // each serves as src and as dst.
    const uint32_t edges[] = {0,          1,          2,          0x7F,       0x80,       0xFF,       0x7FFF,
                              0x8000,     0x8001,     0xFFFF,     0x10000,    0x12345678, 0x7FFFFFFF, 0x80000000,
                              0x80000001, 0xFFFF7FFF, 0xFFFF8000, 0xFFFFFFFE, 0xFFFFFFFF, 0xDEADBEEF};
    for (uint32_t src : edges)
        for (uint32_t dst : edges) {
            ASSERT_TRUE(check.template operator()<2>(src, dst));
            ASSERT_TRUE(check.template operator()<4>(src, dst));
        }
}

TEST(KitFlags, Conditions) {
    struct Case {
        unsigned cc;
        uint32_t nzvc;
        bool taken;
    } cases[] = {
        {0, 0, true},
        {1, 15, false},
        {2, 0, true},
        {2, FlagZ, false},
        {3, FlagC, true},
        {4, FlagC, false},
        {6, FlagZ, false},
        {7, FlagZ, true},
        {9, FlagV, true},
        {11, FlagN, true},
        {12, FlagN | FlagV, true},
        {13, FlagN, true},
        {14, FlagN | FlagV, true},
        {14, FlagZ, false},
        {15, FlagV, true},
        {15, FlagN | FlagV, false},
    };
    for (const Case& c : cases) {
        // ConditionTrue takes the flags from here, not as an argument. Conditions 12 to 15 compare
        // N with V, so N and V both set counts as greater or equal.
        g_cpuRun.nzvc = c.nzvc;
        EXPECT_EQ(ConditionTrue(c.cc), c.taken) << c.cc << " " << c.nzvc;
    }
}

TEST(KitDecoders, ModesAndSelect) {
    // In mode 7 the register field selects the form, and 5 is not one of them.
    static_assert(EaOf(0x0038) == Ea::AbsW && EaOf(0x003C) == Ea::Imm && EaOf(0x003D) == Ea::Invalid);
    static_assert(DestEaOf(0x0E40 >> 0) == Ea::An);  // bits 8-6 = 001
    static_assert(IsControl(Ea::PcIndex) && !IsControl(Ea::PostInc) && !IsAlterable(Ea::PcDisp16));
    // Select turns a run-time index into the template argument N, so the lambda can choose by if
    // constexpr. Being constexpr, the result also shows that a table can be built at compile time.
    constexpr OpcodeHandler h = Select<4>(2, []<int N>() -> OpcodeHandler {
        if constexpr (N == 2)
            return &IllegalInstruction;
        else
            return nullptr;
    });
    EXPECT_EQ(h, &IllegalInstruction);
    // The lambda returns a handler for any N, so the null pointer comes from the range check: 4
    // lies outside 0 to 3.
    EXPECT_EQ(Select<4>(4, []<int N>() -> OpcodeHandler { return &IllegalInstruction; }), nullptr);
}

}  // namespace
