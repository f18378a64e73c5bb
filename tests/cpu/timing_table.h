// Table-driven checks of one instruction's time: the cycles it charged (the
// odometer's advance), the exact time it recorded and the pairing credit it
// left, from a given credit and previous exact time. Registers start at fixed
// values so that each row only needs its code.
#pragma once

#include <algorithm>
#include <vector>

#include "tests/cpu/cpu_fixture.h"

namespace CpuTest {

struct TimingCase {
    const char* what;
    std::vector<uint16_t> code;
    int32_t charged;
    int32_t exact;
    int32_t creditAfter;
    int32_t creditBefore = 0;
    uint16_t ccr = 0;        // X N Z V C before
    int32_t lastBefore = 0;  // g_cpuLastInstructionCycles before
};

// One instruction on D0: its result and condition codes.
struct ResultCase {
    const char* what;
    std::vector<uint16_t> code;
    uint32_t d0;
    uint16_t ccrBefore;
    uint32_t d0After;
    uint16_t ccrAfter;
};

class TimingFixture : public CpuFixture {
protected:
    static constexpr uint32_t kCodeAt = 0x1000;

    // D0-D7 = 0, 1, ..., 7; A0-A6 = 0x2000, 0x2100, ...; SSP 0x8000.
    void StandardRegisters() {
        for (int i = 0; i < 8; ++i) g_cpu.d[i] = static_cast<uint32_t>(i);
        for (int i = 0; i < 7; ++i) g_cpu.a[i] = 0x2000u + 0x100u * static_cast<uint32_t>(i);
    }

    // A clean machine for the next row of a table.
    void Fresh() {
        std::fill(ram.begin(), ram.end(), 0);
        SetUp();
    }

    // Runs the row's first instruction from a fresh state; returns the cycles charged.
    int32_t RunRow(const TimingCase& c) {
        uint32_t a = kCodeAt;
        for (uint16_t w : c.code) {
            Poke16(a, w);
            a += 2;
        }
        Poke16(a, 0x4E71);
        Start(kCodeAt, static_cast<uint16_t>(0x2700 | (c.ccr & 0x1F)));
        StandardRegisters();
        g_cpu.odometer = 0;
        g_cpuPairingCredit = c.creditBefore;
        g_cpuLastInstructionCycles = c.lastBefore;
        g_cpuPrefetchAddress = 0xFFFFFFFF;
        Step();
        return g_cpu.odometer;
    }

    void CheckResults(const std::vector<ResultCase>& table) {
        for (const ResultCase& c : table) {
            uint32_t a = kCodeAt;
            for (uint16_t w : c.code) {
                Poke16(a, w);
                a += 2;
            }
            Start(kCodeAt, static_cast<uint16_t>(0x2700 | c.ccrBefore));
            g_cpu.d[0] = c.d0;
            Step();
            EXPECT_EQ(g_cpu.d[0], c.d0After) << c.what;
            EXPECT_EQ(g_cpu.sr & 0x1F, c.ccrAfter) << c.what;
        }
    }

    void CheckTable(const std::vector<TimingCase>& table) {
        for (const TimingCase& c : table) {
            int32_t charged = RunRow(c);
            EXPECT_EQ(charged, c.charged) << c.what << ": charged";
            EXPECT_EQ(g_cpuLastInstructionCycles, c.exact) << c.what << ": exact";
            EXPECT_EQ(g_cpuPairingCredit, c.creditAfter) << c.what << ": credit";
        }
    }
};

}  // namespace CpuTest
