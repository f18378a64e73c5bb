// A test bench for the processor core: 4 MB of flat RAM (a direct region in every
// list of both modes), a recording handler region at 0xF00000-0xF000FF that logs
// every access with its time, nothing mapped elsewhere, and helpers to place code
// and run instructions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cpu/cpu.h"

namespace CpuTest {

inline constexpr uint32_t kRamSize = 0x400000;
inline constexpr uint32_t kIoFirst = 0xF00000;
inline constexpr uint32_t kIoLast = 0xF000FF;

// One access seen by the recording region.
struct Access {
    char kind;         // 'b' byte read, 'w' word read, 'B' byte write, 'W' word write
    uint32_t address;  // 24-bit
    uint32_t value;    // read: the value handed back; write: the value written
    int32_t time;      // the cycle time the handler received
    uint32_t ioMark;   // g_cpuIoAccessMark at the call
};

struct RecordingRegion {
    std::vector<Access> log;
    uint32_t readValue = 0x1234;   // what reads return (low 8 bits for bytes)
    int32_t waitCycles = 0;        // charged per access by lowering g_cpuRemainingCycles
    bool refuse = false;           // request a bus error on every access
    void (*onAccess)() = nullptr;  // extra action inside the handler (e.g. RequestInterrupt)
};

inline RecordingRegion g_recorder;

inline uint32_t RecordRead(char kind, uint32_t address, int32_t time, uint32_t mask) {
    uint32_t v = g_recorder.readValue & mask;
    g_recorder.log.push_back({kind, address, v, time, g_cpuIoAccessMark});
    g_cpuRemainingCycles -= g_recorder.waitCycles;
    if (g_recorder.refuse) Cpu::RequestBusError();
    if (g_recorder.onAccess) g_recorder.onAccess();
    return v;
}
inline void RecordWrite(char kind, uint32_t address, uint32_t value, int32_t time) {
    g_recorder.log.push_back({kind, address, value, time, g_cpuIoAccessMark});
    g_cpuRemainingCycles -= g_recorder.waitCycles;
    if (g_recorder.refuse) Cpu::RequestBusError();
    if (g_recorder.onAccess) g_recorder.onAccess();
}
inline uint32_t RecReadByte(uint32_t a, const MemoryRegion*, int32_t t) { return RecordRead('b', a, t, 0xFF); }
inline uint32_t RecReadWord(uint32_t a, const MemoryRegion*, int32_t t) { return RecordRead('w', a, t, 0xFFFF); }
inline void RecWriteByte(uint32_t a, uint32_t v, const MemoryRegion*, int32_t t) { RecordWrite('B', a, v, t); }
inline void RecWriteWord(uint32_t a, uint32_t v, const MemoryRegion*, int32_t t) { RecordWrite('W', a, v, t); }

class CpuFixture : public ::testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRamSize, 0);
    FetchRegion fetch[2];
    MemoryRegion readByte[3], readWord[3], writeByte[3], writeWord[3];

    void SetUp() override {
        static bool built = (Cpu::BuildOpcodeTable(), true);
        (void)built;
        Cpu::SetMemoryBlock(ram.data(), kRamSize);
        constexpr MemoryRegion end{RegionListEnd, RegionListEnd, {nullptr}, 0};
        fetch[0] = {0, kRamSize - 1, 0};
        fetch[1] = {RegionListEnd, RegionListEnd, 0};
        auto list = [&](MemoryRegion* l, RegionHandler h) {
            l[0] = {kIoFirst, kIoLast, h, 0};
            l[1] = {0, kRamSize - 1, {nullptr}, 0};
            l[2] = end;
        };
        list(readByte, RegionHandler{.read = RecReadByte});
        list(readWord, RegionHandler{.read = RecReadWord});
        list(writeByte, RegionHandler{.write = RecWriteByte});
        list(writeWord, RegionHandler{.write = RecWriteWord});
        RegionListSet set{fetch, readByte, readWord, writeByte, writeWord};
        g_cpu = CpuContext{};
        g_cpu.supervisorRegions = set;
        g_cpu.userRegions = set;
        g_cpu.currentRegions = set;
        g_recorder = RecordingRegion{};
        g_cpuPrefetchAddress = 0xFFFFFFFF;
        g_cpuPairingCredit = 0;
        g_cpuBusErrorPending = 0;
        g_cpuLastInstructionCycles = 0;
    }

    // ST byte order on the word-swapped block.
    // Through the core's own pointer to the block: the compiler takes what is
    // reached through it to be apart from everything else, so a test that pokes
    // memory and then calls an inline bus routine must go the same way.
    void Poke8(uint32_t a, uint32_t v) { g_cpuMemoryBase[a ^ 1] = static_cast<uint8_t>(v); }
    void Poke16(uint32_t a, uint32_t v) {
        Poke8(a, v >> 8);
        Poke8(a + 1, v);
    }
    void Poke32(uint32_t a, uint32_t v) {
        Poke16(a, v >> 16);
        Poke16(a + 2, v);
    }
    uint32_t Peek8(uint32_t a) const { return g_cpuMemoryBase[a ^ 1]; }
    uint32_t Peek16(uint32_t a) const { return (Peek8(a) << 8) | Peek8(a + 1); }
    uint32_t Peek32(uint32_t a) const { return (Peek16(a) << 16) | Peek16(a + 2); }

    // Instruction words from address a on.
    void Code(uint32_t a, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            Poke16(a, w);
            a += 2;
        }
    }

    // Vector n's handler address.
    void Vector(int n, uint32_t handler) { Poke32(static_cast<uint32_t>(n) * 4, handler); }

    // Start at pc in the given SR with both stacks.
    void Start(uint32_t pc, uint16_t sr = 0x2700, uint32_t ssp = 0x8000, uint32_t usp = 0x7000) {
        g_cpu.pc = pc;
        g_cpu.sr = sr;
        g_cpu.a[7] = (sr & 0x2000) ? ssp : usp;
        g_cpu.otherStackPointer = (sr & 0x2000) ? usp : ssp;
    }

    // Run n instructions, one per call (a budget below 1 runs exactly one);
    // returns the last result.
    ExecuteResult Step(int n = 1) {
        ExecuteResult r = ExecuteNormal;
        for (int i = 0; i < n; ++i) r = Cpu::Execute(0);
        return r;
    }

    uint32_t Ssp() const { return (g_cpu.sr & 0x2000) ? g_cpu.a[7] : g_cpu.otherStackPointer; }
    uint32_t Usp() const { return (g_cpu.sr & 0x2000) ? g_cpu.otherStackPointer : g_cpu.a[7]; }
};

}  // namespace CpuTest
