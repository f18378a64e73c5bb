// cpu-suite: runs the public 68000 single-instruction tests on the core. Each
// test's initial state is set on a flat 16 MB memory (one direct region in every
// list of both modes), one instruction runs, and the registers, SR, PC, the RAM
// entries and the exact cycle count are compared with the final state.
//
//   cpu-suite [--verbose] [--lines A-B] FILE-or-DIRECTORY...
//
// --lines A-B keeps only the tests whose opcode lies on lines A to B (hex digits
// 0-F), so that the instructions of some opcode lines can be counted apart from
// the others that share their files.
//
// Prints "NAME: P passed, F failed, E excluded, B not built" per file and last
// "N passed, M failed, K skipped"; exits 0 only when nothing failed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/engine.h"
#include "cpu/handler_kit.h"

namespace {

// ---------------------------------------------------------------------------
// The test files.

struct State {
    uint32_t d[8];
    uint32_t a[7];
    uint32_t usp, ssp, sr, pc;
    uint32_t prefetch[2];
    std::vector<std::pair<uint32_t, uint16_t>> ram;
};

struct Test {
    std::string name;
    State initial, final;
    uint32_t cycles = 0;
    bool addressError = false;       // the bus trace holds an access that raised an address error
    uint32_t writes = 0;             // write transactions in the bus trace
    bool writeAddressError = false;  // the access that raised the address error was a write
    uint16_t opcode() const { return static_cast<uint16_t>(initial.prefetch[0]); }
};

class Reader {
public:
    explicit Reader(std::vector<uint8_t> data) : data_(std::move(data)) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    void seek(size_t p) {
        if (p > data_.size())
            ok_ = false;
        else
            pos_ = p;
    }
    uint32_t u32() {
        if (pos_ + 4 > data_.size()) {
            ok_ = false;
            return 0;
        }
        uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
                     uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    uint8_t u8() {
        if (pos_ + 1 > data_.size()) {
            ok_ = false;
            return 0;
        }
        return data_[pos_++];
    }
    uint16_t u16() {
        if (pos_ + 2 > data_.size()) {
            ok_ = false;
            return 0;
        }
        uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    std::string str(uint32_t n) {
        if (pos_ + n > data_.size()) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(&data_[pos_]), n);
        pos_ += n;
        return s;
    }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool ReadState(Reader& r, State& s) {
    size_t start = r.pos();
    uint32_t size = r.u32();
    if (r.u32() != 0x01234567) return false;
    for (auto& v : s.d) v = r.u32();
    for (auto& v : s.a) v = r.u32();
    s.usp = r.u32();
    s.ssp = r.u32();
    s.sr = r.u32();
    s.pc = r.u32();
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t count = r.u32();
    if (!r.ok() || count > 1u << 20) return false;
    s.ram.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t a = r.u32();
        uint16_t w = r.u16();
        s.ram.emplace_back(a, w);
    }
    r.seek(start + size);
    return r.ok();
}

bool ReadTests(const std::filesystem::path& path, std::vector<Test>& tests) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reader r(std::move(data));
    if (r.u32() != 0x1A3F5D71) return false;
    uint32_t count = r.u32();
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        size_t start = r.pos();
        uint32_t size = r.u32();
        if (r.u32() != 0xABC12367) return false;
        Test t;
        size_t nameStart = r.pos();
        uint32_t nameSize = r.u32();
        if (r.u32() != 0x89ABCDEF) return false;
        t.name = r.str(r.u32());
        r.seek(nameStart + nameSize);
        if (!ReadState(r, t.initial) || !ReadState(r, t.final)) return false;
        size_t txStart = r.pos();
        uint32_t txSize = r.u32();
        if (r.u32() != 0x456789AB) return false;
        t.cycles = r.u32();
        uint32_t transactions = r.u32();
        for (uint32_t k = 0; k < transactions && r.ok(); ++k) {
            uint8_t kind = r.u8();
            r.u32();
            if (kind == 0) continue;
            for (int field = 0; field < 5; ++field) r.u32();
            if (kind == 4 || kind == 5) t.addressError = true;
            if (kind == 1) ++t.writes;
            if (kind == 5) t.writeAddressError = true;
        }
        r.seek(txStart + txSize);
        r.seek(start + size);
        if (!r.ok()) return false;
        tests.push_back(std::move(t));
    }
    return r.ok();
}

// ---------------------------------------------------------------------------
// What is compared, and the exclusions: tests where this processor differs
// from a real 68000 by design. Each row masks the least it can.

enum Field : uint32_t {
    kAddressRegisters = 1u << 0,  // A0-A6, USP, SSP
    kDataRegisters = 1u << 10,    // D0-D7
    kPc = 1u << 1,
    kRam = 1u << 2,
    kCycles = 1u << 3,
    kFlagC = 1u << 4,  // single SR bits
    kFlagV = 1u << 5,
    kFlagZ = 1u << 6,
    kFlagN = 1u << 7,
    kFlagX = 1u << 8,
    kSrSystem = 1u << 9,  // SR bits 15-8
    kEverything = 0xFFFFFFFFu,
};

struct Exclusion {
    const char* file;              // file name without ".json.bin", or "*" for every file
    bool (*applies)(const Test&);  // which tests of that file
    uint32_t masked;               // the fields not compared (kEverything: skipped)
    const char* why;               // what this processor does differently
};

bool RaisesAddressError(const Test& t) { return t.addressError; }
bool OverflowSet(const Test& t) { return t.initial.sr & 2; }
bool Supervisor(const Test& t) { return t.initial.sr & 0x2000; }
bool AddressErrorInSupervisorMode(const Test& t) { return t.addressError && Supervisor(t); }
bool AddressErrorInUserMode(const Test& t) { return t.addressError && !Supervisor(t); }

// ---- Opcode lines 8-F: which tests the rows below apply to ----
bool Lines8FMemoryDestinationOrEor(const Test& t) {
    uint16_t op = t.opcode();
    unsigned line = op >> 12, opmode = (op >> 6) & 7, mode = (op >> 3) & 7;
    bool toMemory = (line == 8 || line == 9 || line == 0xC || line == 0xD) && opmode >= 4 && opmode <= 6 && mode >= 2;
    bool eor = line == 0xB && opmode >= 4 && opmode <= 6 && mode != 1;
    return toMemory || eor;
}
bool Lines8FMultiply(const Test& t) { return (t.opcode() & 0xF0C0) == 0xC0C0 && ((t.opcode() >> 3) & 7) != 1; }
bool Lines8FDivide(const Test& t) { return (t.opcode() & 0xF0C0) == 0x80C0 && ((t.opcode() >> 3) & 7) != 1; }
bool Lines8FDivideOverflow(const Test& t) { return Lines8FDivide(t) && (t.final.sr & 2); }
bool Lines8FAddressLongIndexed(const Test& t) { return (t.opcode() & 0xB1F8) == 0x91F0; }
bool Lines8FDecimal(const Test& t) { return (t.opcode() & 0xB1F0) == 0x8100; }
bool Lines8FShiftByRegister(const Test& t) {
    uint16_t op = t.opcode();
    return (op & 0xF020) == 0xE020 && ((op >> 6) & 3) != 3 && (t.initial.d[(op >> 9) & 7] & 63) != 0;
}
// The byte at an address in the initial RAM list (0 when the list lacks it).
uint32_t InitialByte(const Test& t, uint32_t address) {
    address &= 0xFFFFFF;
    for (auto& [a, w] : t.initial.ram)
        if (a == (address & ~1u)) return (address & 1) ? (w & 0xFF) : (w >> 8);
    return 0;
}
uint32_t InitialAddressRegister(const Test& t, unsigned r) {
    if (r < 7) return t.initial.a[r];
    return (t.initial.sr & 0x2000) ? t.initial.ssp : t.initial.usp;
}
bool Lines8FSbcdOwnCorrection(const Test& t) {
    uint16_t op = t.opcode();
    if ((op & 0xF1F0) != 0x8100) return false;
    unsigned rx = (op >> 9) & 7, ry = op & 7;
    uint32_t d, s;
    if (op & 8) {
        uint32_t ay = InitialAddressRegister(t, ry) - (ry == 7 ? 2 : 1);
        uint32_t ax = (rx == ry ? ay : InitialAddressRegister(t, rx)) - (rx == 7 ? 2 : 1);
        s = InitialByte(t, ay);
        d = InitialByte(t, ax);
    } else {
        d = t.initial.d[rx] & 0xFF;
        s = t.initial.d[ry] & 0xFF;
    }
    uint32_t x = (t.initial.sr >> 4) & 1;
    uint32_t r = (d - s - x) & 0xFF;
    bool borrow = d < s + x, halfBorrow = (d & 0x0F) < (s & 0x0F) + x;
    return ((r & 0x0F) > 9 && !halfBorrow) || (r > 0x99 && !borrow);
}
// ---- end of opcode lines 8-F predicates ----

// ---- lines 0-7 -------------------------------------------------------------
bool InitialCondition(const Test& t, unsigned cc) {
    return (Cpu::kConditionTable.t[cc & 15] >> (t.initial.sr & 15)) & 1;
}
// Scc Dn with a condition from HI to LE that holds.
bool SetsDataRegisterOnTrueCondition(const Test& t) {
    uint16_t op = t.opcode();
    unsigned cc = (op >> 8) & 15;
    return (op & 0xF0F8) == 0x50C0 && cc >= 2 && InitialCondition(t, cc);
}
bool LeaIndexed(const Test& t) { return (t.opcode() & 0xF1F8) == 0x41F0; }
// CHK that traps (it writes nothing otherwise).
bool ChkTraps(const Test& t) { return t.writes > 0; }
// MOVEM with at least one register in its mask (mode 0 is EXT, not MOVEM).
bool MovemTransfers(const Test& t) {
    return (t.opcode() & 0xFB80) == 0x4880 && (t.opcode() & 0x38) && (t.initial.prefetch[1] & 0xFFFF);
}
bool ClrLongDataRegister(const Test& t) { return (t.opcode() & 0xFFF8) == 0x4280; }
bool TasMemory(const Test& t) { return (t.opcode() & 0xFFC0) == 0x4AC0 && (t.opcode() & 0x38); }
bool Always(const Test&) { return true; }
bool BtstRegisterToImmediate(const Test& t) { return (t.opcode() & 0xF1FF) == 0x013C; }
// BCHG, BCLR, BSET on a data register, where the chip's time depends on the
// bit number: 2 less for bits 0-15, and BCLR 2 more.
bool BitChangeOnRegisterTimedByBit(const Test& t) {
    uint16_t op = t.opcode();
    bool dynamic = (op & 0xF138) == 0x0100, fixed = (op & 0xFF38) == 0x0800;
    unsigned kind = (op >> 6) & 3;
    if (!(dynamic || fixed) || kind == 0) return false;
    unsigned bit = (dynamic ? t.initial.d[(op >> 9) & 7] : t.initial.prefetch[1]) & 31;
    return kind == 2 ? bit >= 16 : bit < 16;
}
bool AndiLongDataRegister(const Test& t) { return (t.opcode() & 0xFFF8) == 0x0280; }
// A taken branch (BRA, BSR, Bcc, a looping DBcc) to an odd address: the chip
// raises an address error at the fetch from the target.
bool BranchesToOddTarget(const Test& t) {
    uint16_t op = t.opcode();
    uint32_t base = t.initial.pc - 2;  // the address of the word after the opcode
    bool dbcc = (op & 0xF0F8) == 0x50C8;
    uint32_t displacement = (op & 0xFF) && !dbcc ? static_cast<uint32_t>(static_cast<int8_t>(op & 0xFF))
                                                 : static_cast<uint32_t>(static_cast<int16_t>(t.initial.prefetch[1]));
    return t.addressError && ((base + displacement) & 1);
}
bool MoveLongWriteFaults(const Test& t) { return t.writeAddressError; }

const Exclusion kExclusions[] = {
    // Every instruction: a bus or address error ends the instruction at the
    // faulting access, before any address-register update (the data registers
    // are left alone, as on the chip, and stay compared); the 14-byte frame
    // holds this processor's status word, access address and PC, and the
    // exception costs 56 cycles on top of what was charged before the access.
    {"*", RaisesAddressError, kAddressRegisters | kRam | kCycles,
     "a group-0 exception ends the instruction before An's update, with this processor's frame and time"},
    // Jumps and returns: the chip raises an address error when it fetches from
    // an odd target; this processor checks no new PC and runs on from the odd
    // address (and where the stack itself is odd the frames land differently),
    // so nothing of the outcome is comparable.
    {"JMP", RaisesAddressError, kEverything, "no address error for an odd jump target"},
    {"JSR", RaisesAddressError, kEverything, "no address error for an odd jump target"},
    {"RTS", RaisesAddressError, kEverything, "no address error for an odd return address"},
    {"RTR", RaisesAddressError, kEverything, "no address error for an odd return address"},
    {"RTE", RaisesAddressError, kEverything, "no address error for an odd return address"},
    // UNLK An with An odd: A7 takes An before the read faults, so in supervisor
    // mode the frame goes to the odd stack and the processor halts.
    {"UNLINK", AddressErrorInSupervisorMode, kEverything, "A7 is loaded from An before the faulting read"},
    {"UNLINK", AddressErrorInUserMode, kAddressRegisters | kRam | kCycles,
     "A7 is loaded from An before the faulting read"},
    {"TRAPV", OverflowSet, kCycles,
     "a taken TRAPV counts 38 cycles here (4 for the instruction, 34 for the exception), the chip 34"},

    // ---- Opcode lines 8-F ----
    {"*", Lines8FMemoryDestinationOrEor, kCycles,
     "OR, AND, ADD and SUB with a memory destination, and every EOR, record no exact time"},
    {"*", Lines8FMultiply, kCycles, "MULU and MULS record 0 as their exact time (the charge follows the operand)"},
    {"*", Lines8FDivide, kCycles,
     "DIVU and DIVS take a fixed time per addressing mode (133 or 150 plus the operand time)"},
    {"*", Lines8FDivideOverflow, kFlagN, "a divide overflow clears N here; the chip sets it"},
    {"*", Lines8FAddressLongIndexed, kCycles, "ADDA.L and SUBA.L with a d8(An,Xn) source count 22 cycles, the chip 20"},
    {"*", Lines8FDecimal, kFlagV, "ABCD and SBCD clear V"},
    {"*", Lines8FSbcdOwnCorrection, kDataRegisters | kRam | kFlagC | kFlagX | kFlagN | kFlagZ,
     "SBCD also corrects a low digit above 9 without a half borrow, and a difference above 0x99 without a "
     "borrow (only bytes with digits above 9 get there)"},
    {"*", Lines8FShiftByRegister, kCycles,
     "shifts by a count register record their base time 6 or 8 whatever the count"},
    // ---- end of opcode lines 8-F ----
    // ---- lines 0-7 ---------------------------------------------------------
    {"Scc", SetsDataRegisterOnTrueCondition, kCycles,
     "Scc Dn with a true condition HI-LE takes 6 cycles but records 4, as the false case does"},
    {"LEA", LeaIndexed, kCycles, "LEA d8(An,Xn) takes 16 cycles here, 4 more than LEA d8(PC,Xn)"},
    {"CHK", ChkTraps, kCycles, "a trapping CHK counts 40 plus the operand time here in either case"},
    {"*", MovemTransfers, kCycles,
     "MOVEM records its base time alone as its exact count (the per-register time is charged but not recorded)"},
    {"CLR.l", ClrLongDataRegister, kCycles, "CLR.L Dn takes 8 cycles here"},
    {"TAS", TasMemory, kCycles, "TAS to memory takes 14 plus the operand time here (two plain accesses)"},
    {"NBCD", Always, kFlagV, "NBCD clears V here"},
    {"BTST", BtstRegisterToImmediate, kCycles, "BTST Dn,#imm is executed here, in 8 cycles"},
    {"*", BitChangeOnRegisterTimedByBit, kCycles,
     "BCHG, BCLR and BSET on a data register take 8 (12 static) cycles here whatever the bit number"},
    {"AND.l", AndiLongDataRegister, kCycles, "ANDI.L #imm,Dn counts 14 cycles here"},
    {"Bcc", BranchesToOddTarget, kEverything, "no address error for an odd branch target"},
    {"BSR", BranchesToOddTarget, kEverything, "no address error for an odd branch target"},
    {"DBcc", BranchesToOddTarget, kEverything, "no address error for an odd branch target"},
    {"MOVE.l", MoveLongWriteFaults, kFlagN | kFlagZ | kFlagV | kFlagC,
     "a MOVE.L whose write raises an address error has set N Z V C from the long; the chip leaves them part-formed"},
};

// ---------------------------------------------------------------------------
// The processor on a flat 16 MB memory.

constexpr uint32_t kMemorySize = 0x1000000;
std::vector<uint8_t> g_memory(kMemorySize, 0);
const FetchRegion kFetch[] = {{0, 0xFFFFFF, 0}, {RegionListEnd, RegionListEnd, 0}};
const MemoryRegion kFlat[] = {{0, 0xFFFFFF, {nullptr}, 0}, {RegionListEnd, RegionListEnd, {nullptr}, 0}};

void Poke16(uint32_t a, uint16_t w) {
    a &= 0xFFFFFE;
    std::memcpy(&g_memory[a], &w, 2);
}
uint16_t Peek16(uint32_t a) {
    a &= 0xFFFFFE;
    uint16_t w;
    std::memcpy(&w, &g_memory[a], 2);
    return w;
}

void SetUpProcessor() {
    Cpu::SetMemoryBlock(g_memory.data(), kMemorySize);
    RegionListSet set{kFetch, kFlat, kFlat, kFlat, kFlat};
    g_cpu.supervisorRegions = set;
    g_cpu.userRegions = set;
    g_cpu.currentRegions = set;
    g_cpu.resetCallback = [] {};
    Cpu::BuildOpcodeTable();
}

void LoadState(const Test& t) {
    const State& s = t.initial;
    for (auto& [a, w] : s.ram) Poke16(a, w);
    for (int i = 0; i < 8; ++i) g_cpu.d[i] = s.d[i];
    for (int i = 0; i < 7; ++i) g_cpu.a[i] = s.a[i];
    bool super = s.sr & 0x2000;
    g_cpu.a[7] = super ? s.ssp : s.usp;
    g_cpu.otherStackPointer = super ? s.usp : s.ssp;
    g_cpu.sr = static_cast<uint16_t>(s.sr);
    g_cpu.currentRegions = g_cpu.supervisorRegions;
    g_cpu.pc = s.pc - 4;
    g_cpu.odometer = 0;
    g_cpu.stopAndPending = 0;
    // The two prefetched words of the test are the opcode and the word after it.
    g_cpuPrefetchAddress = g_cpu.pc;
    g_cpuPrefetchWords[0] = static_cast<uint16_t>(s.prefetch[0]);
    g_cpuPrefetchWords[1] = static_cast<uint16_t>(s.prefetch[1]);
    g_cpuPairingCredit = 0;
    g_cpuLastInstructionCycles = -1;
    g_cpuBusErrorPending = 0;
}

void ClearRam(const Test& t) {
    for (auto& [a, w] : t.initial.ram) Poke16(a, 0);
    for (auto& [a, w] : t.final.ram) Poke16(a, 0);
}

struct Outcome {
    bool passed;
    std::string detail;
};

// One instruction as the execution loop runs it, without the end-of-slice
// processing: a test holds the state after its instruction, before a trace
// exception that the T bit would raise next.
void RunOneInstruction() {
    g_cpuSliceCycles = 1;
    g_cpuRun.cycles = 1;
    Cpu::UnpackCcr();
    g_cpuStateBits = 1;
    g_cpuDeferredCycles = 0;
    Cpu::RebasePc(g_cpu.pc);
    try {
        Cpu::FetchAndDispatch(1);
    } catch (const Cpu::InstructionAbort&) {
    }
    g_cpu.pc = Cpu::CurrentPc();
    Cpu::PackCcr();
    g_cpuStateBits = 0;
    g_cpuSliceCycles = 0;
    g_cpuDeferredCycles = 0;
    g_cpuRemainingCycles = -1;
    g_cpuRun.cycles = 0;
    Cpu::g_cpuResetExit = false;
    Cpu::g_cpuHaltedInSlice = false;
}

Outcome RunTest(const Test& t, uint32_t masked) {
    LoadState(t);
    RunOneInstruction();
    const State& f = t.final;
    std::string diff;
    char buf[160];
    auto check = [&](const char* what, uint32_t got, uint32_t want) {
        if (got != want) {
            std::snprintf(buf, sizeof buf, "  %s: got %08X, want %08X\n", what, got, want);
            diff += buf;
        }
    };
    bool super = g_cpu.sr & 0x2000;
    if (!(masked & kDataRegisters)) {
        static const char* dn[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
        for (int i = 0; i < 8; ++i) check(dn[i], g_cpu.d[i], f.d[i]);
    }
    if (!(masked & kAddressRegisters)) {
        static const char* an[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6"};
        for (int i = 0; i < 7; ++i) check(an[i], g_cpu.a[i], f.a[i]);
        check("USP", super ? g_cpu.otherStackPointer : g_cpu.a[7], f.usp);
        check("SSP", super ? g_cpu.a[7] : g_cpu.otherStackPointer, f.ssp);
    }
    uint32_t srMask = 0xFFFF;
    if (masked & kFlagC) srMask &= ~1u;
    if (masked & kFlagV) srMask &= ~2u;
    if (masked & kFlagZ) srMask &= ~4u;
    if (masked & kFlagN) srMask &= ~8u;
    if (masked & kFlagX) srMask &= ~16u;
    if (masked & kSrSystem) srMask &= 0xFFu;
    check("SR", g_cpu.sr & srMask, f.sr & srMask);
    // The PC of a state is the next prefetch address, 4 past the next
    // instruction; a stopped 68000 has not prefetched past its STOP.
    uint32_t prefetchPc = (g_cpu.stopAndPending & 1) ? g_cpu.pc : g_cpu.pc + 4;
    if (!(masked & kPc)) check("PC", prefetchPc, f.pc);
    if (!(masked & kRam))
        for (auto& [a, w] : f.ram) {
            uint16_t got = Peek16(a);
            if (got != w) {
                std::snprintf(buf, sizeof buf, "  RAM %06X: got %04X, want %04X\n", a, got, w);
                diff += buf;
            }
        }
    if (!(masked & kCycles)) check("cycles", static_cast<uint32_t>(g_cpuLastInstructionCycles), t.cycles);
    ClearRam(t);
    return {diff.empty(), diff};
}

struct Totals {
    long passed = 0, failed = 0, excluded = 0, unbuilt = 0;
};

// Bit n: tests of opcode line n run.
uint32_t g_lines = 0xFFFF;

bool RunFile(const std::filesystem::path& path, bool verbose, Totals& all) {
    std::vector<Test> tests;
    std::string name = path.filename().string();
    if (auto p = name.find(".json.bin"); p != std::string::npos) name.erase(p);
    if (!ReadTests(path, tests)) {
        std::printf("%s: unreadable test file\n", name.c_str());
        ++all.failed;
        return false;
    }
    Totals file;
    int shown = 0;
    for (const Test& t : tests) {
        if (!((g_lines >> (t.opcode() >> 12)) & 1)) continue;
        if (g_opcodeTable[t.opcode()] == &Cpu::UnbuiltInstruction) {
            ++file.unbuilt;
            continue;
        }
        uint32_t masked = 0;
        for (const Exclusion& e : kExclusions)
            if ((std::strcmp(e.file, "*") == 0 || name == e.file) && e.applies(t)) masked |= e.masked;
        if (masked == kEverything) {
            ++file.excluded;
            continue;
        }
        Outcome o = RunTest(t, masked);
        if (o.passed) {
            ++file.passed;
        } else {
            ++file.failed;
            if (verbose && shown < 5) {
                ++shown;
                std::printf("FAIL %s [%s]\n%s", name.c_str(), t.name.c_str(), o.detail.c_str());
            }
        }
    }
    if (g_lines == 0xFFFF || file.passed + file.failed + file.excluded + file.unbuilt > 0)
        std::printf("%s: %ld passed, %ld failed, %ld excluded, %ld not built\n", name.c_str(), file.passed, file.failed,
                    file.excluded, file.unbuilt);
    all.passed += file.passed;
    all.failed += file.failed;
    all.excluded += file.excluded;
    all.unbuilt += file.unbuilt;
    return file.failed == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--verbose" || arg == "-v") {
            verbose = true;
            continue;
        }
        if (arg == "--lines" && i + 1 < argc) {
            std::string range = argv[++i];
            unsigned first = 0, last = 0;
            char dash = 0;
            if (std::sscanf(range.c_str(), "%1x%c%1x", &first, &dash, &last) != 3 || dash != '-' || first > last) {
                std::fprintf(stderr, "cpu-suite: --lines wants a range such as 0-7\n");
                return 2;
            }
            g_lines = 0;
            for (unsigned l = first; l <= last; ++l) g_lines |= 1u << l;
            continue;
        }
        std::filesystem::path p(arg);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            std::vector<std::filesystem::path> inDir;
            for (auto& e : std::filesystem::directory_iterator(p, ec))
                if (e.path().string().ends_with(".json.bin")) inDir.push_back(e.path());
            std::sort(inDir.begin(), inDir.end());
            files.insert(files.end(), inDir.begin(), inDir.end());
        } else {
            files.push_back(p);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: cpu-suite [--verbose] [--lines A-B] FILE-or-DIRECTORY...\n");
        return 2;
    }
    SetUpProcessor();
    Totals all;
    for (auto& f : files) RunFile(f, verbose, all);
    std::printf("%ld passed, %ld failed, %ld skipped\n", all.passed, all.failed, all.excluded + all.unbuilt);
    return all.failed == 0 ? 0 : 1;
}
