// Long slices: the handlers fetch and dispatch the next instruction themselves
// while the slice has cycles left. A slice must run exactly what single steps
// run, end with the first instruction that uses up its budget, and never grow
// the stack with the number of instructions it runs: where the dispatch is a
// call rather than a jump, a chain ends after a fixed number of instructions.
#include <pthread.h>

#include <algorithm>
#include <vector>

#include "cpu/handler_kit.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

using CpuTest::CpuFixture;
using CpuTest::g_recorder;

// The longest instruction is under 200 cycles: a slice may pass its budget by
// less than that. Budgets stay on the 4-cycle grid, as the machine's do (the
// rounding of each instruction's time is relative to the slice's start).
constexpr int32_t kLongestInstruction = 200;

struct Snapshot {
    uint32_t d[8], a[8], usp, pc;
    uint16_t sr;
    int32_t odometer;
    std::vector<CpuTest::Access> log;
    std::vector<uint32_t> memory;
};

class Chain : public CpuFixture {
protected:
    // A loop of moves, arithmetic, a taken and an untaken branch, reads of the
    // recording region with a wait state, a call whose subroutine writes the SR,
    // a trap whose handler returns with RTE, and DBRA.
    void LoadProgram() {
        std::fill(ram.begin(), ram.end(), 0);
        Code(0x1000, {0x41F9, 0x0001, 0x0000,  // start: LEA $10000,A0
                      0x7E3F,                  //        MOVEQ #63,D7
                      0x2018,                  // loop:  MOVE.L (A0)+,D0
                      0xD280,                  //        ADD.L D0,D1
                      0x3401,                  //        MOVE.W D1,D2
                      0xC47C, 0x00FF,          //        AND.W #$FF,D2
                      0xB47C, 0x0080,          //        CMP.W #$80,D2
                      0x6E02,                  //        BGT.S skip
                      0x5283,                  //        ADDQ.L #1,D3
                      0xE38B,                  // skip:  LSL.L #1,D3
                      0x1439, 0x00F0, 0x0001,  //        MOVE.B $F00001,D2
                      0x2101,                  //        MOVE.L D1,-(A0)
                      0x5888,                  //        ADDQ.L #4,A0
                      0x4EB9, 0x0000, 0x1100,  //        JSR sub
                      0x4E40,                  //        TRAP #0
                      0x51CF, 0xFFD8,          //        DBRA D7,loop
                      0x60CC});                //        BRA.S start
        Code(0x1100, {0x4840,                  // sub:   SWAP D0
                      0x46FC, 0x2700,          //        MOVE #$2700,SR
                      0x4E75});                //        RTS
        Code(0x1200, {0x5284,                  // trap:  ADDQ.L #1,D4
                      0x4E73});                //        RTE
        Vector(32, 0x1200);
        for (uint32_t i = 0; i < 256; i += 4) Poke32(0x10000 + i, 0x01020304u * (i + 1));
        g_recorder.readValue = 0x5A;
        g_recorder.waitCycles = 4;
        Start(0x1000);
    }

    Snapshot Take() const {
        Snapshot s{};
        for (int i = 0; i < 8; ++i) {
            s.d[i] = g_cpu.d[i];
            s.a[i] = g_cpu.a[i];
        }
        s.usp = g_cpu.otherStackPointer;
        s.pc = g_cpu.pc;
        s.sr = g_cpu.sr;
        s.odometer = g_cpu.odometer;
        s.log = g_recorder.log;
        for (uint32_t a = 0x7F00; a < 0x8000; a += 4) s.memory.push_back(Peek32(a));
        for (uint32_t a = 0x10000; a < 0x10100; a += 4) s.memory.push_back(Peek32(a));
        return s;
    }

    static void ExpectSame(const Snapshot& slice, const Snapshot& steps) {
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(slice.d[i], steps.d[i]) << "D" << i;
            EXPECT_EQ(slice.a[i], steps.a[i]) << "A" << i;
        }
        EXPECT_EQ(slice.usp, steps.usp);
        EXPECT_EQ(slice.pc, steps.pc);
        EXPECT_EQ(slice.sr, steps.sr);
        EXPECT_EQ(slice.odometer, steps.odometer);
        EXPECT_EQ(slice.memory, steps.memory);
        ASSERT_EQ(slice.log.size(), steps.log.size());
        for (size_t i = 0; i < slice.log.size(); ++i) {
            EXPECT_EQ(slice.log[i].address, steps.log[i].address) << i;
            EXPECT_EQ(slice.log[i].time, steps.log[i].time) << i;
            EXPECT_EQ(slice.log[i].ioMark, steps.log[i].ioMark) << i;
        }
    }
};

TEST_F(Chain, SlicesOfEverySizeRunWhatSingleStepsRun) {
    for (int32_t budget : {4, 12, 40, 332, 4096, 160256}) {
        SCOPED_TRACE(budget);
        SetUp();
        LoadProgram();
        constexpr int32_t kTotal = 400000;
        while (g_cpu.odometer < kTotal) {
            const int32_t before = g_cpu.odometer;
            ASSERT_EQ(Cpu::Execute(budget), ExecuteNormal);
            const int32_t used = g_cpu.odometer - before;
            ASSERT_GT(used, 0);
            // RTE ends its slice early; no slice runs past its budget by more
            // than its last instruction.
            ASSERT_LT(used, budget + kLongestInstruction);
        }
        const Snapshot slice = Take();
        EXPECT_GT(slice.d[4], 100u);  // the trap ran
        EXPECT_GT(slice.log.size(), 100u);

        SetUp();
        LoadProgram();
        while (g_cpu.odometer < slice.odometer) ASSERT_EQ(Cpu::Execute(0), ExecuteNormal);
        ExpectSame(slice, Take());
    }
}

// A slice of a quarter of a million instructions, on a thread whose stack
// holds a small part of one stack frame per instruction.
struct LongSlice {
    uint32_t count = 0;
    int32_t odometer = 0;
    ExecuteResult result = 0;
};

void* RunLongSlice(void* out) {
    auto* r = static_cast<LongSlice*>(out);
    r->result = Cpu::Execute(4000000);
    r->count = g_cpu.d[0];
    r->odometer = g_cpu.odometer;
    return nullptr;
}

TEST_F(Chain, ALongSliceDoesNotGrowTheStack) {
    Code(0x1000, {0x5280,    // loop: ADDQ.L #1,D0
                  0x60FC});  //       BRA.S loop
    Start(0x1000);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    LongSlice r;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, RunLongSlice, &r), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(r.result, ExecuteNormal);
    // ADDQ 8 cycles and a taken BRA.S 10 (12 on the grid): 20 a turn.
    EXPECT_EQ(r.odometer, 4000000);
    EXPECT_EQ(r.count, 200000u);
}

// Where a build makes the dispatch a call, each instruction of a chain is one
// more stack frame: the chain's count must end it and hand back to the loop.
std::vector<int32_t> g_chainSeen;
void ChainProbe(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    g_chainSeen.push_back(handlerChain);
    Cpu::FinishRounded(4);
    Cpu::EndInstruction(handlerChain);
}

TEST_F(Chain, NoChainRunsMoreInstructionsThanItsLength) {
    constexpr uint16_t kProbe = 0xA0F1;  // a line-A word, patched for the test
    const OpcodeHandler saved = g_opcodeTable[kProbe];
    g_opcodeTable[kProbe] = ChainProbe;
    constexpr int kRun = 3 * Cpu::ChainLength + 50;
    for (int i = 0; i < kRun + 8; ++i) Poke16(0x1000 + 2 * static_cast<uint32_t>(i), kProbe);
    Start(0x1000);
    g_chainSeen.clear();
    EXPECT_EQ(Cpu::Execute(4 * kRun), ExecuteNormal);
    g_opcodeTable[kProbe] = saved;
    ASSERT_EQ(g_chainSeen.size(), static_cast<size_t>(kRun));
    for (int i = 0; i < kRun; ++i)
        ASSERT_EQ(g_chainSeen[static_cast<size_t>(i)], Cpu::ChainLength - i % Cpu::ChainLength) << i;
    EXPECT_EQ(g_cpu.pc, 0x1000u + 2 * kRun);
}

}  // namespace
