// The disassembler against the processor: for every opcode the processor
// executes, the length of the disassembled line equals the processor's PC
// advance over the same words. Opcodes whose handler is not built yet are
// skipped; instructions that always transfer control are checked by their
// target where the line shows one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/disassembler.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

constexpr uint32_t kCodeAddress = 0x10000;
constexpr uint32_t kVectorTarget = 0xf0000;  // every exception vector points here
// Every extension word and every memory word: as a displacement, an absolute
// short or long address (0x40004000 is 0x004000 on the 24-bit bus), an index
// word (d4.w, displacement 0), a divisor, a bound or a count it keeps every
// access even, mapped, below kWindow and away from the code, and no
// instruction traps.
constexpr uint16_t kFill = 0x4000;
// Everything an instruction can write lies below this; it is restored from a
// clean copy before every opcode.
constexpr uint32_t kWindow = 0x40000;

// A CCR value under which Bcc with condition cc (2-15) is not taken.
uint16_t FalseConditionCcr(int cc) {
    constexpr uint16_t C = 1, V = 2, Z = 4, N = 8;
    static const uint16_t kCcr[16] = {0, 0, C, 0, C, 0, Z, 0, V, 0, N, 0, N, 0, Z, 0};
    return kCcr[cc];
}

bool AlwaysTransfers(uint16_t op) {
    return (op >= 0x4e40 && op <= 0x4e4f)                   // trap
           || op == 0x4e73 || op == 0x4e75 || op == 0x4e77  // rte, rts, rtr
           || (op >= 0x4e80 && op <= 0x4eff);               // jsr, jmp
}

bool IsBraOrBsr(uint16_t op) { return (op & 0xfe00) == 0x6000; }
bool IsBcc(uint16_t op) { return (op & 0xf000) == 0x6000 && !IsBraOrBsr(op); }
bool IsDbcc(uint16_t op) { return (op & 0xf0f8) == 0x50c8; }

void IgnoreReset() {}

class DisassemblerCpuTest : public CpuTest::CpuFixture {
protected:
    void SetUp() override {
        CpuFixture::SetUp();
        for (uint32_t a = 0; a < CpuTest::kRamSize; a += 2) Poke16(a, kFill);
        for (int v = 0; v < 256; ++v) Vector(v, kVectorTarget);
        clean_.assign(ram.begin(), ram.begin() + kWindow);
        context_ = g_cpu;
        Disassembler::SetWordReader(nullptr);  // through Cpu::DebugReadWord
    }

    // Puts the opcode at kCodeAddress in clean memory and sets the registers;
    // returns the disassembled line and its length.
    std::string Prepare(uint16_t op, int* length) {
        std::copy(clean_.begin(), clean_.end(), ram.begin());
        Poke16(kCodeAddress, op);
        g_cpu = context_;
        g_cpu.resetCallback = IgnoreReset;
        // DBcc falls through with a zero counter whatever its condition.
        for (int i = 0; i < 8; ++i) g_cpu.d[i] = IsDbcc(op) ? 0 : 2;
        for (int i = 0; i < 7; ++i) g_cpu.a[i] = 0x20000 + 0x100 * static_cast<uint32_t>(i);
        Start(kCodeAddress, static_cast<uint16_t>(0x2700 | (IsBcc(op) ? FalseConditionCcr((op >> 8) & 15) : 0)),
              0x21000, 0x21800);
        g_cpuPrefetchAddress = 0xFFFFFFFF;
        g_cpuBusErrorPending = 0;
        g_cpuTracePending = 0;
        *length = Disassembler::DisassembleAt(kCodeAddress) - static_cast<int32_t>(kCodeAddress);
        return g_disasmLine;
    }

    std::vector<uint8_t> clean_;
    CpuContext context_{};
};

TEST_F(DisassemblerCpuTest, LengthEqualsProcessorPcAdvance) {
    int compared = 0, notBuilt = 0, illegal = 0, transfers = 0, failures = 0;
    for (uint32_t opcode = 0; opcode < 0x10000; ++opcode) {
        const uint16_t op = static_cast<uint16_t>(opcode);
        const OpcodeHandler handler = g_opcodeTable[op];
        if (handler == Cpu::UnbuiltInstruction) {
            ++notBuilt;
            continue;
        }
        if (handler == Cpu::IllegalInstruction || handler == Cpu::LineATrap || handler == Cpu::LineFTrap) {
            ++illegal;
            continue;
        }
        if (AlwaysTransfers(op)) {
            ++transfers;
            continue;
        }
        int length = 0;
        const std::string text = Prepare(op, &length);
        Step();
        const uint32_t pc = g_cpu.pc;
        uint32_t expected = kCodeAddress + static_cast<uint32_t>(length);
        if (IsBraOrBsr(op)) {
            // The line shows the target the processor reaches.
            const size_t dollar = text.find('$');
            expected = dollar == std::string::npos
                           ? 0
                           : static_cast<uint32_t>(std::strtoul(text.c_str() + dollar + 1, nullptr, 16));
        }
        ++compared;
        if (pc != expected && ++failures <= 40) {
            ADD_FAILURE() << std::hex << "opcode " << op << " \"" << text << "\": processor PC " << pc
                          << ", disassembler " << expected
                          << (pc == kVectorTarget ? " (the processor took an exception)" : "");
        }
    }
    EXPECT_EQ(failures, 0);
    std::printf("compared %d opcodes; skipped %d not built, %d illegal or line A/F, %d control transfers\n", compared,
                notBuilt, illegal, transfers);
    if (compared == 0) GTEST_SKIP() << "no opcode handler is built yet";
}

// The cartridge area ends the emulated memory block: an instruction in its
// last word takes its extension words from unmapped memory, and an odd
// address there reads a byte past the area, all without touching memory
// outside the block.
TEST(DisassemblerCpuMemory, EndOfTheCartridgeAreaReadsSafely) {
    constexpr uint32_t kFirst = 0xfa0000, kLast = 0xfbffff;
    std::vector<uint8_t> block(kLast - kFirst + 1, 0);
    block[(kLast - 1 - kFirst) ^ 1] = 0x4e;  // jsr abs.L in the last word
    block[(kLast - kFirst) ^ 1] = 0xb9;
    const FetchRegion fetch[] = {{RegionListEnd, RegionListEnd, 0}};
    const MemoryRegion cartridge[] = {{kFirst, kLast, {nullptr}, 0}, {RegionListEnd, RegionListEnd, {nullptr}, 0}};
    const RegionListSet saved = g_cpu.supervisorRegions;
    Cpu::SetMemoryBlock(block.data(), static_cast<uint32_t>(block.size()));
    g_cpu.supervisorRegions = {fetch, cartridge, cartridge, cartridge, cartridge};
    Disassembler::SetWordReader(nullptr);

    EXPECT_EQ(Disassembler::DisassembleAt(kLast - 1), static_cast<int32_t>(kLast + 5));
    EXPECT_STREQ(g_disasmLine, "jsr     $FFFFFFFF");
    // The word at the odd last address is its byte and an unmapped 0xff.
    EXPECT_EQ(Disassembler::DisassembleAt(kLast), static_cast<int32_t>(kLast + 2));
    EXPECT_STREQ(g_disasmLine, "cmpa.l  ????,a4");
    // Beyond the area nothing is mapped: line F words.
    EXPECT_EQ(Disassembler::DisassembleAt(kLast + 1), static_cast<int32_t>(kLast + 3));
    EXPECT_STREQ(g_disasmLine, "dc.w    $FFFF");

    g_cpu.supervisorRegions = saved;
    Cpu::SetMemoryBlock(nullptr, 0);
}

}  // namespace
