// The disassembler against the recorded behaviour of a real 68000: in the
// shared single-instruction suite, every test whose instruction runs through
// (no branch, jump or return, and a PC advance of 2 to 10 bytes, which an
// exception's vector practically never gives)
// advances the PC by exactly the disassembled length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "debugger/disassembler.h"

namespace {

std::map<uint32_t, uint16_t> g_words;  // the test's RAM: even address -> word

uint32_t ReadSuiteWord(uint32_t address) {
    address &= 0xffffff;
    const auto high = g_words.find(address & ~1u);
    if (high == g_words.end()) return 0xffffffffu;
    if (!(address & 1)) return high->second;
    const auto low = g_words.find(address + 1);
    return ((high->second & 0xffu) << 8) | (low == g_words.end() ? 0xffu : low->second >> 8);
}

// Instructions that may move the PC elsewhere without an exception:
// branches, DBcc, jmp, jsr, rts, rte, rtr, trap.
bool MayTransfer(uint16_t op) {
    return (op & 0xf000) == 0x6000 || (op & 0xf0f8) == 0x50c8 || (op >= 0x4e80 && op <= 0x4eff) || op == 0x4e73 ||
           op == 0x4e75 || op == 0x4e77 || (op >= 0x4e40 && op <= 0x4e4f);
}

// Little-endian fields of the suite's files, bounds-checked.
struct Cursor {
    const std::vector<uint8_t>& data;
    size_t at = 0;
    bool ok = true;
    bool Skip(size_t bytes) {
        ok = ok && data.size() - at >= bytes;
        if (ok) at += bytes;
        return ok;
    }
    void Seek(size_t position) {
        ok = ok && position <= data.size();
        if (ok) at = position;
    }
    uint32_t Take(size_t bytes) {  // 2 or 4
        uint32_t value = 0;
        if (Skip(bytes)) std::memcpy(&value, data.data() + at - bytes, bytes);
        return value;
    }
};

// The PC of one state block; the initial block also fills g_words.
uint32_t ReadState(Cursor& c, bool initial) {
    c.Skip(8);  // size, magic
    uint32_t pc = 0;
    for (int i = 0; i < 19; ++i) pc = c.Take(4);  // D0-D7 A0-A6 USP SSP SR PC
    c.Skip(8);                                    // prefetch words
    const uint32_t count = c.Take(4);
    if (initial) g_words.clear();
    for (uint32_t i = 0; i < count && c.ok; ++i) {
        const uint32_t address = c.Take(4);
        const uint16_t word = static_cast<uint16_t>(c.Take(2));
        if (initial) g_words[address] = word;
    }
    return pc;
}

TEST(DisassemblerSuite, LengthEqualsRecordedPcAdvance) {
    const std::filesystem::path dir = std::filesystem::path(OSTRA_SHARED_DIR) / "m68000" / "v1";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no suite at " << dir;
    Disassembler::SetWordReader(ReadSuiteWord);
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data{std::istreambuf_iterator<char>(file), {}};
        Cursor c{data};
        c.Skip(4);  // magic
        const uint32_t tests = c.Take(4);
        for (uint32_t t = 0; t < tests && c.ok; ++t) {
            const size_t start = c.at;
            const uint32_t size = c.Take(4);
            c.Skip(4);
            const uint32_t nameBlock = c.Take(4);
            c.Seek(start + 8 + nameBlock);  // the name is not read
            const uint32_t before = ReadState(c, true);
            const uint32_t after = ReadState(c, false);
            c.Seek(start + size);
            // A state's PC is the instruction's address + 4.
            const uint32_t advance = after - before;
            if (!c.ok || advance < 2 || advance > 10) continue;
            const uint32_t address = before - 4;
            if (MayTransfer(static_cast<uint16_t>(ReadSuiteWord(address)))) continue;
            const uint32_t length =
                static_cast<uint32_t>(Disassembler::DisassembleAt(static_cast<int32_t>(address))) - address;
            ++compared;
            EXPECT_EQ(length, advance) << entry.path().filename().string() << " test " << t << ": \"" << g_disasmLine
                                       << "\" at " << std::hex << address;
        }
        EXPECT_TRUE(c.ok) << "truncated " << entry.path();
    }
    Disassembler::SetWordReader(nullptr);
    std::printf("compared %d recorded instructions\n", compared);
    EXPECT_GT(compared, 0);
}

}  // namespace
