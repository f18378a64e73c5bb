// TOS and cartridge images: the file is listed (its kind from its first
// bytes, its header cells as the options page shows them), loaded as the TOS
// (the ROM area and the address map move only as its header says, the
// cartridge area stays as it was) and, when it is a cartridge, loaded into
// the cartridge area (the ROM area stays as it was).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/rom_list.h"
#include "machine/memory.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"
#include "ui/options_page.h"

namespace {

uint32_t BigEndianLong(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The area holds the file's first bytes in the block's swapped byte order.
bool HoldsSwapped(const uint8_t* area, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (area[i ^ 1] != data[i]) return false;
    return true;
}

// The bytes from..to all hold the value.
bool AllAre(const uint8_t* from, const uint8_t* to, uint8_t value) {
    static const std::vector<uint8_t> fives(CartridgeAreaSize, 0x5A), ones(CartridgeAreaSize, 0xFF);
    const std::vector<uint8_t>& same = value == 0x5A ? fives : ones;
    FUZZ_CHECK(value == 0x5A || value == 0xFF);
    return to <= from || std::memcmp(from, same.data(), size_t(to - from)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool machine = [] {
        FUZZ_CHECK(AllocateEmulatedMemory());
        BuildRegionLists();
        return true;
    }();
    (void)machine;
    const std::string path = FuzzFolder::Path() + "/image.rom";
    FUZZ_CHECK(FuzzFolder::WriteFile(path, data, size));

    uint8_t header[RomHeaderBytes] = {};
    std::memcpy(header, data, std::min<size_t>(size, RomHeaderBytes));
    const int kind = RomKindOfHeader(header);
    const int id = g_romList.Add(path.c_str());
    FUZZ_CHECK((id >= 0) == (kind >= 0));
    if (id >= 0) {
        FUZZ_CHECK(g_romList.KindById(id) == kind);
        FUZZ_CHECK(std::memcmp(g_romList.HeaderById(id), header, RomHeaderBytes) == 0);
        for (int column = 0; column < RomColumnCount; ++column) FUZZ_CHECK(RomListCell(id, column).size() < 128);
        g_romList.Select(id);
        FUZZ_CHECK(g_romList.FirstActive(kind == Tos ? 0 : 1) == id);
    }

    // As TOS: whatever the kind, as a snapshot's TOS path may name any file.
    std::memset(g_cartridgeBase, 0x5A, CartridgeAreaSize);
    const FetchRegion fetchBefore = g_fetchRegions[1];
    const int32_t baseBefore = g_romBaseAddress;
    g_tosLoaded = 0;
    const int loaded = LoadTosImage(path.c_str());
    const size_t n = std::min<size_t>(size, RomAreaSize);
    if (g_tosLoaded) {
        FUZZ_CHECK(loaded == int(n) && n > 0);
        const uint32_t base = BigEndianLong(header + 8);
        FUZZ_CHECK(g_romBaseAddress == int32_t(base));
        FUZZ_CHECK((base & 1) == 0 && uint64_t{base} + n <= IoAreaAddress);
        FUZZ_CHECK(g_fetchRegions[1].first == base && g_fetchRegions[1].last == base + n - 1);
        for (MemoryRegion* list : {g_readByteRegions, g_supervisorReadWordRegions, g_userReadWordRegions}) {
            const MemoryRegion* r = FindRegion(list, g_romBase);
            FUZZ_CHECK(r != nullptr && r->first == base && r->last == base + n - 1);
        }
        FUZZ_CHECK(HoldsSwapped(g_romBase, data, n));
        FUZZ_CHECK(std::memcmp(g_ramBase, g_romBase, 8) == 0);
    } else {
        FUZZ_CHECK(g_romBaseAddress == baseBefore);
        FUZZ_CHECK(std::memcmp(&g_fetchRegions[1], &fetchBefore, sizeof fetchBefore) == 0);
    }
    FUZZ_CHECK(AllAre(g_cartridgeBase, g_cartridgeBase + CartridgeAreaSize, 0x5A));

    // As the cartridge: loaded when it is an active one, else the area is all ones.
    static std::vector<uint8_t> rom(RomAreaSize);
    std::memcpy(rom.data(), g_romBase, RomAreaSize);
    LoadActiveCartridge();
    if (id >= 0 && kind != Tos) {
        const size_t c = std::min<size_t>(size, CartridgeAreaSize);
        FUZZ_CHECK(HoldsSwapped(g_cartridgeBase, data, c));
        FUZZ_CHECK(AllAre(g_cartridgeBase + ((c + 1) & ~size_t{1}), g_cartridgeBase + CartridgeAreaSize, 0x5A));
    } else {
        FUZZ_CHECK(AllAre(g_cartridgeBase, g_cartridgeBase + CartridgeAreaSize, 0xFF));
    }
    FUZZ_CHECK(std::memcmp(rom.data(), g_romBase, RomAreaSize) == 0);

    if (id >= 0) g_romList.Remove(id);
    return 0;
}
