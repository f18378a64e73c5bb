// bench-cpu: a benchmark of the processor core (not a test). Runs a fixed 68000
// workload on a flat 16 MB RAM, with a handler region at 0xFF8000-0xFFFFFF, and
// prints instructions per second and emulated cycles per second as a multiple
// of the real machine (8021248 cycles per second).
//
//   bench-cpu [--workload mixed|control|screen] [--instructions N]
//   bench-cpu FILE [--instructions N]    a flat binary loaded and started at 0x1000
//                                        in supervisor mode, on 16 MB of plain RAM
//
// The instruction count comes from a first, counted run (a trampoline in front
// of every handler); the timed run then executes the same emulated cycles with
// the plain table.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "files/shown.h"

namespace {

constexpr uint32_t kMemorySize = 0x1000000;
constexpr uint32_t kLoadAddress = 0x1000;
constexpr double kMachineHz = 8021248.0;
constexpr int32_t kFrameCycles = 160256;

std::vector<uint8_t> g_memory(kMemorySize, 0);

uint32_t g_ioLatch = 0;
uint32_t IoRead(uint32_t address, const MemoryRegion*, int32_t) { return (g_ioLatch + address) & 0xFFFF; }
void IoWrite(uint32_t, uint32_t value, const MemoryRegion*, int32_t) { g_ioLatch = value; }

const FetchRegion kFetch[] = {{0, 0xFEFFFF, 0}, {RegionListEnd, RegionListEnd, 0}};
const MemoryRegion kRead[] = {{0, 0xFEFFFF, {nullptr}, 0},
                              {0xFF8000, 0xFFFFFF, {.read = IoRead}, 0},
                              {RegionListEnd, RegionListEnd, {nullptr}, 0}};
const MemoryRegion kWrite[] = {{0, 0xFEFFFF, {nullptr}, 0},
                               {0xFF8000, 0xFFFFFF, {.write = IoWrite}, 0},
                               {RegionListEnd, RegionListEnd, {nullptr}, 0}};
// The screen workload: as in the machine, a 64 KB handler window over RAM comes
// first in the write lists; its handler stores the word into RAM itself.
void WindowWrite(uint32_t address, uint32_t value, const MemoryRegion*, int32_t time) {
    const uint16_t w = static_cast<uint16_t>(value);
    std::memcpy(&g_memory[address & 0xFFFFFE], &w, 2);
    g_ioLatch += static_cast<uint32_t>(time);
}
const MemoryRegion kWindowWrite[] = {{0x10000, 0x1FFFF, {.write = WindowWrite}, 0},
                                     {0, 0xFEFFFF, {nullptr}, 0},
                                     {0xFF8000, 0xFFFFFF, {.write = IoWrite}, 0},
                                     {RegionListEnd, RegionListEnd, {nullptr}, 0}};
bool g_window = false;
// A flat binary runs on plain RAM over the whole address space.
const FetchRegion kFlatFetch[] = {{0, 0xFFFFFF, 0}, {RegionListEnd, RegionListEnd, 0}};
const MemoryRegion kFlat[] = {{0, 0xFFFFFF, {nullptr}, 0}, {RegionListEnd, RegionListEnd, {nullptr}, 0}};
bool g_flat = false;

void Poke16(uint32_t a, uint16_t w) { std::memcpy(&g_memory[a & 0xFFFFFE], &w, 2); }
void Poke32(uint32_t a, uint32_t v) {
    Poke16(a, static_cast<uint16_t>(v >> 16));
    Poke16(a + 2, static_cast<uint16_t>(v));
}
void Code(uint32_t a, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        Poke16(a, w);
        a += 2;
    }
}

// Moves, ALU, a conditional branch, a loop, a subroutine, memory through the
// region lists and a byte read from the handler region per pass.
void LoadMixedWorkload() {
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
                  0x1439, 0x00FF, 0x8201,  //        MOVE.B $FF8201,D2
                  0x2101,                  //        MOVE.L D1,-(A0)
                  0x5888,                  //        ADDQ.L #4,A0
                  0x4EB9, 0x0000, 0x1100,  //        JSR sub
                  0x51CF, 0xFFDA,          //        DBRA D7,loop
                  0x60CE});                //        BRA start
    Code(0x1100, {0x4840,                  // sub:   SWAP D0
                  0x4E75});                //        RTS
    for (uint32_t i = 0; i < 256; i += 4) Poke32(0x10000 + i, 0x01020304u * (i + 1));
}

// Long writes into the handler window, 32 bytes per MOVEM, as a program
// drawing its picture does.
void LoadScreenWorkload() {
    g_window = true;
    Code(0x1000, {0x41F9, 0x0001, 0x0000,  // start: LEA $10000,A0
                  0x3C3C, 0x00C7,          //        MOVE.W #199,D6
                  0x48D0, 0x1E0F,          // line:  MOVEM.L D0-D3/A1-A4,(A0)
                  0x48E8, 0x1E0F, 0x0020,  //        MOVEM.L D0-D3/A1-A4,32(A0)
                  0x48E8, 0x1E0F, 0x0040,  //        MOVEM.L D0-D3/A1-A4,64(A0)
                  0x48E8, 0x1E0F, 0x0060,  //        MOVEM.L D0-D3/A1-A4,96(A0)
                  0x48E8, 0x1E0F, 0x0080,  //        MOVEM.L D0-D3/A1-A4,128(A0)
                  0x41E8, 0x00A0,          //        LEA 160(A0),A0
                  0x5280,                  //        ADDQ.L #1,D0
                  0x51CE, 0xFFDC,          //        DBRA D6,line
                  0x60CE});                //        BRA start
}

// Only the program-control instructions and SR moves.
void LoadControlWorkload() {
    Code(0x1000, {0x4EB9, 0x0000, 0x1100,    // start: JSR sub
                  0x4E71,                    //        NOP
                  0x40C0,                    //        MOVE SR,D0
                  0x44C0,                    //        MOVE D0,CCR
                  0x4E56, 0xFFF8,            //        LINK A6,#-8
                  0x4E5E,                    //        UNLK A6
                  0x40E7,                    //        MOVE SR,-(A7)
                  0x46DF,                    //        MOVE (A7)+,SR
                  0x4EF9, 0x0000, 0x1000});  //       JMP start
    Code(0x1100, {0x40F9, 0x00FF, 0x8240,    // sub:   MOVE SR,$FF8240
                  0x44F9, 0x00FF, 0x8242,    //        MOVE $FF8242,CCR
                  0x4E75});                  //        RTS
}

bool LoadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > kMemorySize - kLoadAddress - 0x10000) return false;
    // Word-swapped storage: the ST byte at a lives at host offset a ^ 1.
    for (size_t i = 0; i < bytes.size(); ++i) g_memory[(kLoadAddress + i) ^ 1] = static_cast<uint8_t>(bytes[i]);
    return true;
}

void StartProcessor() {
    RegionListSet set = g_flat     ? RegionListSet{kFlatFetch, kFlat, kFlat, kFlat, kFlat}
                        : g_window ? RegionListSet{kFetch, kRead, kRead, kWindowWrite, kWindowWrite}
                                   : RegionListSet{kFetch, kRead, kRead, kWrite, kWrite};
    g_cpu.supervisorRegions = set;
    g_cpu.userRegions = set;
    g_cpu.currentRegions = set;
    g_cpu.resetCallback = [] {};
    Poke32(0, kLoadAddress);  // stack just below the code
    Poke32(4, kLoadAddress);
    Cpu::Reset();
    g_cpu.odometer = 0;
    g_cpuPrefetchAddress = 0xFFFFFFFF;
}

// The counted run: a trampoline in front of every handler.
OpcodeHandler g_realTable[65536];
uint64_t g_counted = 0;
uint64_t g_unbuilt = 0;
void CountingHandler(CPU_HANDLER_PARAMS) {
    ++g_counted;
    OpcodeHandler h = g_realTable[handlerOpcode];
    if (h == &Cpu::UnbuiltInstruction) ++g_unbuilt;
    h(CPU_HANDLER_ARGS);
}

// Runs in frame-sized slices; lowers the odometer at each frame end as the
// machine does. Returns the cycles used.
int64_t RunCycles(int64_t cycles, bool (*stop)()) {
    int64_t used = 0;
    while (used < cycles && !(stop && stop())) {
        int32_t budget = static_cast<int32_t>(std::min<int64_t>(cycles - used, stop ? 4096 : kFrameCycles));
        int32_t before = g_cpu.odometer;
        ExecuteResult r = Cpu::Execute(budget);
        used += g_cpu.odometer - before;
        if (g_cpu.odometer >= kFrameCycles) g_cpu.odometer -= kFrameCycles;
        if (r != ExecuteNormal) {
            std::fprintf(stderr, "bench-cpu: the processor stopped (result %08X at PC %06X)\n", r, g_cpu.pc);
            return used;
        }
    }
    return used;
}

uint64_t g_target = 0;
bool TargetReached() { return g_counted >= g_target; }

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    std::string workload = "mixed";
    uint64_t instructions = 200000000;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--instructions" && i + 1 < argc) {
            instructions = std::strtoull(argv[++i], nullptr, 0);
        } else if (arg == "--workload" && i + 1 < argc) {
            workload = argv[++i];
        } else if (arg[0] != '-' && !file) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "usage: bench-cpu [--workload mixed|control|screen] [FILE] [--instructions N]\n");
            return 2;
        }
    }
    Cpu::SetMemoryBlock(g_memory.data(), kMemorySize);
    Cpu::BuildOpcodeTable();
    if (file) {
        g_flat = true;
        if (!LoadFile(file)) {
            std::fprintf(stderr, "bench-cpu: cannot load %s\n", AtomicFile::Shown(file).c_str());
            return 1;
        }
    } else if (workload == "mixed") {
        LoadMixedWorkload();
    } else if (workload == "control") {
        LoadControlWorkload();
    } else if (workload == "screen") {
        LoadScreenWorkload();
    } else {
        std::fprintf(stderr, "bench-cpu: unknown workload %s\n", workload.c_str());
        return 2;
    }
    std::vector<uint8_t> memoryAtStart = g_memory;

    // Counted run.
    StartProcessor();
    std::memcpy(g_realTable, g_opcodeTable, sizeof g_realTable);
    for (auto& h : g_opcodeTable) h = CountingHandler;
    g_target = instructions;
    int64_t cycles = RunCycles(INT64_MAX, TargetReached);
    std::memcpy(g_opcodeTable, g_realTable, sizeof g_realTable);
    uint64_t executed = g_counted;

    // Timed run over the same emulated cycles.
    g_memory = memoryAtStart;
    Cpu::SetMemoryBlock(g_memory.data(), kMemorySize);
    StartProcessor();
    auto t0 = std::chrono::steady_clock::now();
    int64_t timedCycles = RunCycles(cycles, nullptr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::printf("workload: %s\n", file ? AtomicFile::Shown(file).c_str() : workload.c_str());
    std::printf("instructions: %llu (%llu reached a handler that is not built yet)\n",
                static_cast<unsigned long long>(executed), static_cast<unsigned long long>(g_unbuilt));
    std::printf("emulated cycles: %lld in %.3f s\n", static_cast<long long>(timedCycles), seconds);
    std::printf("%.1f million instructions per second\n", executed / seconds / 1e6);
    std::printf("%.1f times the real machine's speed\n", timedCycles / seconds / kMachineHz);
    return 0;
}
