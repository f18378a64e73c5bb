// disasm: prints a binary file (a ROM image, a test program, a memory dump)
// as 68000 instructions, one line per instruction with its address, the way
// the debugger shows them.
//
//   disasm [--base HEX] FILE [ADDRESS [COUNT]]
//
// The file's first byte sits at the base address (default 0). ADDRESS (hex,
// default the base) is where disassembly starts; COUNT (decimal) is the number
// of lines, by default up to the end of the file. Bytes outside the file read
// as 0xFF, like unmapped memory.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "debugger/disassembler.h"
#include "files/shown.h"

namespace {

constexpr uint32_t kAddressMask = 0xffffff;  // the 68000's 24-bit bus

std::vector<uint8_t> g_image;
uint32_t g_base = 0;

int ImageByte(uint32_t address) {
    const uint32_t offset = (address & kAddressMask) - g_base;
    if ((address & kAddressMask) < g_base || offset >= g_image.size()) return -1;
    return g_image[offset];
}

// Big-endian word at an address; an odd address takes the bytes at a and a+1.
uint32_t ReadImageWord(uint32_t address) {
    const int high = ImageByte(address);
    const int low = ImageByte(address + 1);
    if (high < 0 && low < 0) return 0xffffffffu;
    return (static_cast<uint32_t>(high < 0 ? 0xff : high) << 8) | (low < 0 ? 0xff : low);
}

bool ParseNumber(const char* text, int base, uint32_t& value) {
    if (base == 16) {
        if (text[0] == '$')
            ++text;
        else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
            text += 2;
    }
    if (*text == '\0' || *text == '-' || *text == '+') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, base);
    if (errno != 0 || *end != '\0' || parsed > 0xffffffffull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: disasm [--base HEX] FILE [ADDRESS [COUNT]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--base") == 0) {
            if (i + 1 >= argc || !ParseNumber(argv[++i], 16, g_base)) return Usage();
            g_base &= kAddressMask;
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.empty() || positional.size() > 3) return Usage();

    std::ifstream file(positional[0], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "disasm: cannot open %s\n", AtomicFile::Shown(positional[0]).c_str());
        return 1;
    }
    g_image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Only 16 MB are addressable from the base on.
    if (g_image.size() > kAddressMask + 1u - g_base) g_image.resize(kAddressMask + 1u - g_base);

    uint32_t address = g_base;
    if (positional.size() >= 2 && !ParseNumber(positional[1], 16, address)) return Usage();
    uint32_t count = 0;
    const bool counted = positional.size() == 3;
    if (counted && !ParseNumber(positional[2], 10, count)) return Usage();
    const uint64_t end = static_cast<uint64_t>(g_base) + g_image.size();

    Disassembler::SetWordReader(ReadImageWord);
    Disassembler::SetAddress(static_cast<int32_t>(address));
    for (uint32_t line = 0;; ++line) {
        const uint32_t at = static_cast<uint32_t>(Disassembler::GetAddress());
        if (counted ? line >= count : (at & kAddressMask) < g_base || (at & kAddressMask) >= end) break;
        const char* text = Disassembler::DisassembleNext();
        std::printf("%06X  %s\n", at & kAddressMask, text);
        // Without a count, stop once the address wraps past the end of the bus.
        if (!counted && static_cast<uint32_t>(Disassembler::GetAddress()) < at) break;
    }
    return 0;
}
