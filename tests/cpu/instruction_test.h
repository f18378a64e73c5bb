// Running single instructions of the arithmetic, logic, shift and decimal
// families on the processor test bench: code at a fixed address, one step, the
// cycles charged read back from the odometer.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/cpu/cpu_fixture.h"

namespace CpuTest {

class InstructionTest : public CpuFixture {
protected:
    static constexpr uint32_t kCode = 0x1000;
    static constexpr uint32_t kHandler = 0x3000;  // where every exception vector points
    static constexpr int32_t kUntouched = -7;     // g_cpuLastInstructionCycles before each run

    void SetUp() override {
        CpuFixture::SetUp();
        for (int v = 2; v < 16; ++v) Vector(v, kHandler);
        Code(kHandler, {0x4E71});
        Start(kCode);
    }

    // The condition codes X N Z V C (bits 4-0 of SR).
    void SetCcr(uint32_t ccr) { g_cpu.sr = static_cast<uint16_t>((g_cpu.sr & 0xFF00) | (ccr & 0x1F)); }
    uint32_t Ccr() const { return g_cpu.sr & 0x1F; }

    // Places the code at kCode and runs its first instruction from there with
    // the given credit; returns the cycles charged.
    int32_t Run(const std::vector<uint16_t>& code, int32_t credit = 0) {
        for (size_t i = 0; i < code.size(); ++i) Poke16(kCode + 2 * static_cast<uint32_t>(i), code[i]);
        g_cpu.pc = kCode;
        g_cpuPrefetchAddress = 0xFFFFFFFF;  // nothing left over from an earlier run
        g_cpuPairingCredit = credit;
        g_cpuLastInstructionCycles = kUntouched;
        int32_t before = g_cpu.odometer;
        Step();
        return g_cpu.odometer - before;
    }
};

}  // namespace CpuTest
