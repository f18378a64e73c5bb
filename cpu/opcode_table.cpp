// The opcode table's packed form, produced at compile time from the decoders of
// the sixteen opcode lines: runs of consecutive opcodes served by one handler,
// each a 32-bit word (bits 31-24 length - 1, bits 23-0 handler index), and the
// list of handlers the indexes name. Cpu::BuildOpcodeTable expands it.
#include <array>

#include "cpu/cpu.h"
#include "cpu/line0.h"
#include "cpu/line1.h"
#include "cpu/line2.h"
#include "cpu/line3.h"
#include "cpu/line4.h"
#include "cpu/line4_control.h"
#include "cpu/line5.h"
#include "cpu/line6.h"
#include "cpu/line7.h"
#include "cpu/line8.h"
#include "cpu/line9.h"
#include "cpu/lineB.h"
#include "cpu/lineC.h"
#include "cpu/lineD.h"
#include "cpu/lineE.h"

namespace {

using namespace Cpu;

constexpr OpcodeHandler DecodeOpcode(uint16_t op) {
    OpcodeHandler h = nullptr;
    switch (op >> 12) {
        case 0x0: h = DecodeLine0(op); break;
        case 0x1: h = DecodeLine1(op); break;
        case 0x2: h = DecodeLine2(op); break;
        case 0x3: h = DecodeLine3(op); break;
        case 0x4:
            h = DecodeLine4Control(op);
            if (!h) h = DecodeLine4(op);
            break;
        case 0x5: h = DecodeLine5(op); break;
        case 0x6: h = DecodeLine6(op); break;
        case 0x7: h = DecodeLine7(op); break;
        case 0x8: h = DecodeLine8(op); break;
        case 0x9: h = DecodeLine9(op); break;
        case 0xA: return &LineATrap;
        case 0xB: h = DecodeLineB(op); break;
        case 0xC: h = DecodeLineC(op); break;
        case 0xD: h = DecodeLineD(op); break;
        case 0xE: h = DecodeLineE(op); break;
        case 0xF: return &LineFTrap;
    }
    return h ? h : &UnbuiltInstruction;
}

// Handlers are found again by comparing with the engine's shared ones and with
// the most recent distinct handlers (a handler serves neighbouring opcodes);
// one met again further away gets a second list entry, which is harmless.
constexpr int kRecentWindow = 16;

struct PackCounts {
    size_t runs = 0;
    size_t handlers = 0;
    size_t opcodes = 0;
};

template <bool Emit>
constexpr PackCounts Pack(uint32_t* packed, OpcodeHandler* list) {
    PackCounts counts;
    constexpr OpcodeHandler shared[] = {&UnbuiltInstruction, &IllegalInstruction, &LineATrap, &LineFTrap};
    uint32_t sharedIndex[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    OpcodeHandler recent[kRecentWindow] = {};
    uint32_t recentIndex[kRecentWindow] = {};
    int recentNext = 0;

    uint32_t op = 0;
    OpcodeHandler h = DecodeOpcode(0);
    while (op < 65536) {
        uint32_t length = 1;
        OpcodeHandler next = nullptr;
        while (op + length < 65536) {
            next = DecodeOpcode(static_cast<uint16_t>(op + length));
            if (next != h || length == 256) break;
            ++length;
        }
        uint32_t index = 0xFFFFFFFF;
        int sharedSlot = -1;
        for (int i = 0; i < 4; ++i)
            if (shared[i] == h) sharedSlot = i;
        if (sharedSlot >= 0) {
            index = sharedIndex[sharedSlot];
        } else {
            for (int i = 0; i < kRecentWindow; ++i)
                if (recent[i] == h) index = recentIndex[i];
        }
        if (index == 0xFFFFFFFF) {
            index = static_cast<uint32_t>(counts.handlers++);
            if (Emit) list[index] = h;
            if (sharedSlot >= 0) {
                sharedIndex[sharedSlot] = index;
            } else {
                recent[recentNext] = h;
                recentIndex[recentNext] = index;
                recentNext = (recentNext + 1) % kRecentWindow;
            }
        }
        if (Emit) packed[counts.runs] = ((length - 1) << 24) | index;
        ++counts.runs;
        counts.opcodes += length;
        op += length;
        h = next;
    }
    return counts;
}

constexpr PackCounts kCounts = Pack<false>(nullptr, nullptr);
static_assert(kCounts.opcodes == 65536, "the runs must cover every opcode exactly once");
static_assert(kCounts.handlers < (1u << 24));

struct PackedTables {
    std::array<uint32_t, kCounts.runs> packed{};
    std::array<OpcodeHandler, kCounts.handlers> handlers{};
};

constexpr PackedTables MakeTables() {
    PackedTables t;
    Pack<true>(t.packed.data(), t.handlers.data());
    return t;
}

constexpr PackedTables kTables = MakeTables();

}  // namespace

const uint32_t* const g_packedOpcodeTable = kTables.packed.data();
const size_t g_packedOpcodeTableSize = kCounts.runs;
const OpcodeHandler* const g_opcodeHandlerList = kTables.handlers.data();
const size_t g_opcodeHandlerListSize = kCounts.handlers;
