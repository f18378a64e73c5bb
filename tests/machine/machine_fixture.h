// A test bench for the machine core on the processor's own bus routines: the
// real memory block and region lists, and a probe instruction that makes a
// given list of bus accesses through Cpu::ReadByte..WriteLong, so that the
// value, the bus error and the wait cycles of each access are those the
// running processor sees.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "cpu/cpu.h"
#include "cpu/handler_kit.h"
#include "machine/io_bus.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/timed_events.h"

namespace MachineTest {

enum class Kind { ReadByte, ReadWord, ReadLong, WriteByte, WriteWord, WriteLong };

struct BusAccess {
    Kind kind;
    uint32_t address;
    uint32_t value = 0;  // for writes
};

inline std::vector<BusAccess> g_probeAccesses;
inline std::vector<uint32_t> g_probeResults;

// The probe: every access of the list in one instruction, then 4 cycles.
inline void ProbeInstruction(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    for (const BusAccess& a : g_probeAccesses) {
        uint32_t v = 0;
        switch (a.kind) {
            case Kind::ReadByte: v = Cpu::ReadByte(a.address); break;
            case Kind::ReadWord: v = Cpu::ReadWord(a.address); break;
            case Kind::ReadLong: v = Cpu::ReadLong(a.address); break;
            case Kind::WriteByte: Cpu::WriteByte(a.address, a.value); break;
            case Kind::WriteWord: Cpu::WriteWord(a.address, a.value); break;
            case Kind::WriteLong: Cpu::WriteLong(a.address, a.value); break;
        }
        g_probeResults.push_back(v);
    }
    Cpu::FinishRounded(4);
}

// What one run of the probe did.
struct Outcome {
    std::vector<uint32_t> values;
    bool busError = false;
    int32_t waitCycles = 0;
};

inline constexpr uint16_t kProbeOpcode = 0xA0F0;  // a line-A word, patched for the test
inline constexpr uint32_t kCodeAddress = 0x1000;
inline constexpr uint32_t kBusErrorHandler = 0x2000;
inline constexpr uint32_t kAddressErrorHandler = 0x3000;
inline constexpr int32_t kProbeCycles = 4;
inline constexpr int32_t kBusErrorCycles = 56;

class MachineFixture : public ::testing::Test {
protected:
    OpcodeHandler savedHandler = nullptr;

    void SetUp() override {
        static bool built = (Cpu::BuildOpcodeTable(), true);
        (void)built;
        FreeEmulatedMemory();
        ASSERT_TRUE(AllocateEmulatedMemory());
        BuildRegionLists();
        SetRamSize(2);
        Machine = 0;
        Mfp68901::Reset();
        IoBus::Reset();
        g_ymWaitCounter = 0;
        TimedEvents::RestartVideoList();
        TimedEvents::RestartYmList();
        TimedEvents::RestartDmaSoundList();
        savedHandler = g_opcodeTable[kProbeOpcode];
        g_opcodeTable[kProbeOpcode] = ProbeInstruction;
        g_cpu.resetCallback = nullptr;
        g_cpuPrefetchAddress = 0xFFFFFFFF;
        g_cpuBusErrorPending = 0;
        PokeLong(2 * 4, kBusErrorHandler);
        PokeLong(3 * 4, kAddressErrorHandler);
    }

    void TearDown() override {
        g_opcodeTable[kProbeOpcode] = savedHandler;
        FreeEmulatedMemory();
    }

    // RAM in ST byte order, bypassing the bus.
    static void PokeByte(uint32_t a, uint32_t v) { SetStByte(g_ramBase, a, static_cast<uint8_t>(v)); }
    static void PokeWord(uint32_t a, uint32_t v) {
        PokeByte(a, v >> 8);
        PokeByte(a + 1, v);
    }
    static void PokeLong(uint32_t a, uint32_t v) {
        PokeWord(a, v >> 16);
        PokeWord(a + 2, v);
    }
    static uint32_t PeekByte(uint32_t a) { return StByte(g_ramBase, a); }
    static uint32_t PeekWord(uint32_t a) { return (PeekByte(a) << 8) | PeekByte(a + 1); }

    // Runs `count` probe instructions in one slice of `budget` cycles (a budget
    // below 1 runs one instruction), each making `accesses`, from cycle `at`.
    Outcome Run(const std::vector<BusAccess>& accesses, bool user = false, int32_t at = 0, int count = 1,
                int32_t budget = 0) {
        for (int i = 0; i < count; ++i) PokeWord(kCodeAddress + 2 * i, kProbeOpcode);
        g_probeAccesses = accesses;
        g_probeResults.clear();
        g_cpu.pc = kCodeAddress;
        g_cpu.sr = user ? 0x0000 : 0x2700;
        g_cpu.a[7] = user ? 0x7000 : 0x8000;
        g_cpu.otherStackPointer = user ? 0x8000 : 0x7000;
        g_cpu.stopAndPending = 0;
        g_cpu.odometer = at;
        g_cpu.currentRegions = user ? g_cpu.userRegions : g_cpu.supervisorRegions;
        const ExecuteResult r = Cpu::Execute(budget);
        EXPECT_EQ(r, ExecuteNormal);
        Outcome o;
        o.values = g_probeResults;
        o.busError = g_cpu.pc == kBusErrorHandler;
        EXPECT_NE(g_cpu.pc, kAddressErrorHandler);
        const int32_t used = g_cpu.odometer - at;
        o.waitCycles = used - (o.busError ? kBusErrorCycles : kProbeCycles * count);
        return o;
    }

    Outcome RunOne(Kind kind, uint32_t address, uint32_t value = 0, bool user = false) {
        return Run({{kind, address, value}}, user);
    }
};

}  // namespace MachineTest
