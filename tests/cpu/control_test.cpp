// Program-control instructions and the execution loop on flat RAM.
#include "tests/cpu/cpu_fixture.h"

namespace {

using CpuTest::CpuFixture;

class Control : public CpuFixture {};

TEST_F(Control, JsrRtsRoundTrip) {
    Code(0x1000, {0x4EB9, 0x0000, 0x2000, 0x4E71});  // JSR $2000.L; NOP
    Code(0x2000, {0x4E75});                          // RTS
    Start(0x1000);
    Step();
    EXPECT_EQ(g_cpu.pc, 0x2000u);
    EXPECT_EQ(g_cpu.a[7], 0x7FFCu);
    EXPECT_EQ(Peek32(0x7FFC), 0x1006u);
    EXPECT_EQ(g_cpuLastInstructionCycles, 20);
    EXPECT_EQ(g_cpu.odometer, 20);
    Step();
    EXPECT_EQ(g_cpu.pc, 0x1006u);
    EXPECT_EQ(g_cpu.a[7], 0x8000u);
    EXPECT_EQ(g_cpu.odometer, 36);
}

}  // namespace
