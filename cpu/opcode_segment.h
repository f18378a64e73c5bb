// The packed opcode table, one segment per opcode line: the runs of consecutive
// opcodes that one handler serves (bits 31-24 run length - 1, bits 23-0 an
// index into the segment's handler list), computed at compile time from the
// line's decoder. Each line's segment is built in a translation unit of its own
// (cpu/opcode_table_lineN.cpp), so the lines' handlers compile in parallel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/cpu.h"

namespace Cpu {

namespace Packing {

// Handlers are found again by comparing with the engine's shared ones and with
// the most recent distinct handlers (a handler serves neighbouring opcodes);
// one met again further away would get a second list entry, which dispatches
// the same.
inline constexpr int kRecentWindow = 64;

struct Counts {
    size_t runs = 0;
    size_t handlers = 0;
    size_t opcodes = 0;
};

// Decode(op) for the opcodes first .. first + 4095; nullptr means not built.
template <auto Decode, bool Emit>
constexpr Counts Pack(uint32_t first, uint32_t* runs, OpcodeHandler* list) {
    Counts counts;
    constexpr OpcodeHandler shared[] = {&UnbuiltInstruction, &IllegalInstruction, &LineATrap, &LineFTrap};
    uint32_t sharedIndex[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    OpcodeHandler recent[kRecentWindow] = {};
    uint32_t recentIndex[kRecentWindow] = {};
    int recentNext = 0;
    auto decode = [](uint32_t op) -> OpcodeHandler {
        OpcodeHandler h = Decode(static_cast<uint16_t>(op));
        return h ? h : &UnbuiltInstruction;
    };

    const uint32_t end = first + 4096;
    uint32_t op = first;
    OpcodeHandler h = decode(op);
    while (op < end) {
        uint32_t length = 1;
        OpcodeHandler next = nullptr;
        while (op + length < end) {
            next = decode(op + length);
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
            if constexpr (Emit) list[index] = h;
            if (sharedSlot >= 0) {
                sharedIndex[sharedSlot] = index;
            } else {
                recent[recentNext] = h;
                recentIndex[recentNext] = index;
                recentNext = (recentNext + 1) % kRecentWindow;
            }
        }
        if constexpr (Emit) runs[counts.runs] = ((length - 1) << 24) | index;
        ++counts.runs;
        counts.opcodes += length;
        op += length;
        h = next;
    }
    return counts;
}

}  // namespace Packing

// The segment of opcode line Line (0-15) whose decoder is Decode.
template <unsigned Line, auto Decode>
struct PackedLine {
    static constexpr Packing::Counts counts = Packing::Pack<Decode, false>(Line << 12, nullptr, nullptr);
    static_assert(counts.opcodes == 4096, "the runs must cover every opcode of the line exactly once");
    static_assert(counts.handlers < (1u << 24));

    struct Tables {
        std::array<uint32_t, counts.runs> runs{};
        std::array<OpcodeHandler, counts.handlers> handlers{};
    };
    static constexpr Tables Make() {
        Tables t;
        Packing::Pack<Decode, true>(Line << 12, t.runs.data(), t.handlers.data());
        return t;
    }
    static constexpr Tables tables = Make();
    static constexpr OpcodeTableSegment segment{tables.runs.data(), counts.runs, tables.handlers.data(),
                                                counts.handlers};
};

extern const OpcodeTableSegment g_opcodeSegmentLine0, g_opcodeSegmentLine1, g_opcodeSegmentLine2, g_opcodeSegmentLine3,
    g_opcodeSegmentLine4, g_opcodeSegmentLine5, g_opcodeSegmentLine6, g_opcodeSegmentLine7, g_opcodeSegmentLine8,
    g_opcodeSegmentLine9, g_opcodeSegmentLineA, g_opcodeSegmentLineB, g_opcodeSegmentLineC, g_opcodeSegmentLineD,
    g_opcodeSegmentLineE, g_opcodeSegmentLineF;

}  // namespace Cpu
