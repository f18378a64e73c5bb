// The blitter's blit loop and its memory view.
#include "video/blitter.h"

#include <cstring>

#include "config/rom_list.h"
#include "cpu/cpu.h"
#include "machine/memory.h"
#include "snapshot/snapshot_stream.h"

namespace {

// Carries out a whole blit in one call of Run, working from the register image g_blitterRegs,
// where words and longs lie high byte first. Run takes its settings into locals, moves the words
// through ReadWord, Combine and WriteWord, then writes the addresses and line count back and
// clears Busy. The time is added up along the way and taken off g_cpuRemainingCycles at the end by
// Charge. SaveState and LoadState carry the register image to and from a snapshot.
constexpr uint32_t AddressMask = 0xFFFFFE;  // 24 bits, bit 0 ignored
constexpr uint8_t Busy = 0x80;
constexpr uint8_t Fxsr = 0x80;
constexpr int64_t StartCycles = 8;
constexpr int64_t AccessCycles = 4;

// Bytes 0x12, 0x34 at o give 0x1234, whatever the host's byte order.
uint32_t Word(int o) { return (uint32_t{g_blitterRegs[o]} << 8) | g_blitterRegs[o + 1]; }
void SetWord(int o, uint32_t v) {
    g_blitterRegs[o] = static_cast<uint8_t>(v >> 8);
    g_blitterRegs[o + 1] = static_cast<uint8_t>(v);
}
uint32_t Long(int o) { return (Word(o) << 16) | Word(o + 2); }
void SetLong(int o, uint32_t v) {
    SetWord(o, v >> 16);
    SetWord(o + 2, v & 0xFFFF);
}
// Increments are signed words with bit 0 ignored.
int32_t Increment(int o) { return static_cast<int16_t>(Word(o) & 0xFFFE); }

// The blitter's own view of memory, outside the processor's region lists:
// RAM below the ROM's address (as far as the 4 MB of the block reach), the
// TOS ROM read-only, and all ones with writes dropped everywhere else.
uint16_t* RamWord(uint32_t a) {
    if (g_ramBase == nullptr || a >= RamAreaSize) return nullptr;
    return reinterpret_cast<uint16_t*>(g_ramBase + a);
}
uint32_t RomOffset(uint32_t a) { return a - static_cast<uint32_t>(g_romBaseAddress); }
bool InRom(uint32_t a) { return a >= static_cast<uint32_t>(g_romBaseAddress) && RomOffset(a) < RomAreaSize; }

uint16_t ReadWord(uint32_t address) {
    const uint32_t a = address & AddressMask;
    if (a < static_cast<uint32_t>(g_romBaseAddress)) {
        if (const uint16_t* p = RamWord(a)) return *p;
        return 0xFFFF;
    }
    if (InRom(a) && g_romBase != nullptr) {
        uint16_t w;
        std::memcpy(&w, g_romBase + RomOffset(a), sizeof w);
        return w;
    }
    return 0xFFFF;
}

void WriteWord(uint32_t address, uint16_t value) {
    const uint32_t a = address & AddressMask;
    if (a >= static_cast<uint32_t>(g_romBaseAddress)) return;
    if (uint16_t* p = RamWord(a)) *p = value;
}

// The complements set bits above the low 16, which the caller cuts off: op 12 with s = 0x00FF
// gives 0xFFFFFF00, kept as 0xFF00.
uint32_t Combine(uint32_t op, uint32_t s, uint32_t d) {
    switch (op) {
        case 0: return 0;
        case 1: return s & d;
        case 2: return s & ~d;
        case 3: return s;
        case 4: return ~s & d;
        case 5: return d;
        case 6: return s ^ d;
        case 7: return s | d;
        case 8: return ~s & ~d;
        case 9: return ~s ^ d;
        case 10: return ~d;
        case 11: return s | ~d;
        case 12: return ~s;
        case 13: return ~s | d;
        case 14: return ~s | ~d;
        default: return 0xFFFF;
    }
}

// The operations that need the destination or more than a copy take a
// further bus cycle.
bool OpCostsCycle(uint32_t op) { return op != 0 && op != 3 && op != 5 && op != 12 && op != 15; }

// A blit of 65535 x 65535 words is charged in full without overflowing the
// processor's count.
void Charge(int64_t cycles) {
    // 65535 x 65535 words at 12 cycles come to over 51 billion, far past 32 bits, so the sum is
    // made in 64 bits and held at -1073741824. Half of INT32_MIN leaves room for further
    // subtraction.
    const int64_t left = int64_t{g_cpuRemainingCycles} - cycles;
    g_cpuRemainingCycles = static_cast<int32_t>(left < INT32_MIN / 2 ? INT32_MIN / 2 : left);
}

}  // namespace

namespace Blitter {

void Run() {
    if ((g_blitterRegs[BlitterReg::Control] & Busy) == 0) return;
    int64_t cycles = StartCycles;
    uint32_t yCount = Word(BlitterReg::YCount);
    // With a line count of 0 no word is moved and only the start cycles are charged; Busy is still
    // cleared.
    if (yCount != 0) {
        uint32_t source = Long(BlitterReg::SourceAddress) & AddressMask;
        uint32_t dest = Long(BlitterReg::DestAddress) & AddressMask;
        const int32_t sxInc = Increment(BlitterReg::SourceXInc), syInc = Increment(BlitterReg::SourceYInc);
        const int32_t dxInc = Increment(BlitterReg::DestXInc), dyInc = Increment(BlitterReg::DestYInc);
        const uint32_t hop = g_blitterRegs[BlitterReg::Hop] & 3;
        const uint32_t op = g_blitterRegs[BlitterReg::Op] & 15;
        const uint32_t halftone = Word(BlitterReg::Halftone + 2 * (g_blitterRegs[BlitterReg::Control] & 15));
        const uint32_t masks[3] = {Word(BlitterReg::EndMask1), Word(BlitterReg::EndMask2), Word(BlitterReg::EndMask3)};
        const uint32_t n = Word(BlitterReg::XCount);
        const bool sourceUsed = (hop & 2) != 0;
        const bool fxsr = (g_blitterRegs[BlitterReg::Skew] & Fxsr) != 0;
        // Op 3 from the source costs 4 + 0 + 4 = 8 cycles a word, op 6 from the source costs 12,
        // and op 0 with hop 0 costs 4.
        const int64_t wordCycles =
            (sourceUsed ? AccessCycles : 0) + (OpCostsCycle(op) ? AccessCycles : 0) + AccessCycles;

        for (; yCount != 0; --yCount) {
            if (fxsr && sourceUsed) source += static_cast<uint32_t>(sxInc);
            for (uint32_t i = 1; i <= n; ++i) {
                // In a line of five words the end masks are 1, 2, 2, 2, 3; a line of one word uses
                // only the first.
                const uint32_t mask = i == 1 ? masks[0] : (i < n ? masks[1] : masks[2]);
                const uint32_t d = ReadWord(dest);
                uint32_t s = 0xFFFF;
                if (hop == 1) s = halftone;
                if (sourceUsed) s = ReadWord(source) & (hop == 3 ? halftone : 0xFFFF);
                const uint32_t result = Combine(op, s, d) & 0xFFFF;
                // Only bits set in the mask change: d = 0xAAAA, result = 0x1234 and mask = 0x00FF
                // write 0xAA34.
                WriteWord(dest, static_cast<uint16_t>((result & mask) | (d & ~mask)));
                // The last word takes the Y increment in place of the X one: four words with X
                // increment 2 and Y increment 154 move dest by 3 x 2 + 154 = 160. Negative
                // increments work through unsigned wrap-round.
                if (i < n) {
                    if (sourceUsed) source += static_cast<uint32_t>(sxInc);
                    dest += static_cast<uint32_t>(dxInc);
                }
            }
            cycles += wordCycles * n;
            if (sourceUsed) source += static_cast<uint32_t>(syInc);
            dest += static_cast<uint32_t>(dyInc);
        }
        // The addresses left are those where a further line would begin.
        SetLong(BlitterReg::SourceAddress, source);
        SetLong(BlitterReg::DestAddress, dest);
    }
    SetWord(BlitterReg::YCount, 0);
    g_blitterRegs[BlitterReg::Control] &= static_cast<uint8_t>(~Busy);
    Charge(cycles);
}

void Reset() { g_blitterRegs.fill(0); }

bool SaveState(SnapshotStream& stream) {
    SnapshotStream::WriteU32(stream, BlitterChunkVersion);
    SnapshotStream::WriteBytes(stream, g_blitterRegs.data(), g_blitterRegs.size());
    return true;
}

// The version is not checked; a short body leaves the image as it was.
bool LoadState(SnapshotStream& stream) {
    BlitterChunkBody body;
    // Read although unused, because the register bytes follow it in the stream.
    body.version = SnapshotStream::ReadU32(stream);
    if (SnapshotStream::ReadBytes(stream, body.image, sizeof body.image) != sizeof body.image) return false;
    std::memcpy(g_blitterRegs.data(), body.image, sizeof body.image);
    return true;
}

}  // namespace Blitter
