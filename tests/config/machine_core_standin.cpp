// Stand-in definitions of the machine core globals and routines that
// config/machine_core_link.h declares, for the tests only.
#include "tests/config/machine_core_standin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

CpuContext g_cpu;
uint8_t* g_ramBase = nullptr;
uint8_t* g_romBase = nullptr;
uint8_t* g_cartridgeBase = nullptr;
uint8_t g_autorun = 0;
char g_autorunPath[260] = {};

namespace StandIn {

FetchRegion fetchList[4];
MemoryRegion readByteList[5];
MemoryRegion supervisorReadWordList[5];
MemoryRegion userReadWordList[6];

namespace {

uint8_t* g_block = nullptr;
int g_handler;  // stands for a handler record's function

MemoryRegion Direct(uint32_t first, uint32_t last, uint8_t* host) { return {first, last, nullptr, nullptr, host}; }
MemoryRegion Handler(uint32_t first, uint32_t last) { return {first, last, &g_handler, nullptr, nullptr}; }
MemoryRegion End() { return {0xFFFFFFFF, 0xFFFFFFFF, nullptr, nullptr, nullptr}; }

size_t RoomAt(const uint8_t* p) {
    const struct {
        const uint8_t* base;
        uint32_t size;
    } areas[] = {{g_ramBase, 0x400000}, {g_romBase, RomAreaSize}, {g_cartridgeBase, CartridgeAreaSize}};
    for (const auto& a : areas)
        if (p >= a.base && p < a.base + a.size) return static_cast<size_t>(a.base + a.size - p);
    return 0;
}

}  // namespace

void BuildMachine() {
    if (!g_block) g_block = static_cast<uint8_t*>(std::malloc(BlockSize));
    std::memset(g_block, 0, BlockSize);
    g_ramBase = g_block;
    g_romBase = g_block + 0x400000;
    g_cartridgeBase = g_block + 0x440000;

    auto fetch = [](uint32_t first, uint32_t last, uint8_t* host) {
        return FetchRegion{first, last, reinterpret_cast<intptr_t>(host) - static_cast<intptr_t>(first)};
    };
    fetchList[0] = fetch(0, 0xFFFFF, g_ramBase);
    fetchList[1] = fetch(0xFC0000, 0xFEFFFF, g_romBase);
    fetchList[2] = fetch(0xFA0000, 0xFBFFFF, g_cartridgeBase);
    fetchList[3] = FetchRegion{0xFFFFFFFF, 0xFFFFFFFF, 0};

    readByteList[0] = Direct(0, 0xFFFFF, g_ramBase);
    readByteList[1] = Direct(0xFC0000, 0xFEFFFF, g_romBase);
    readByteList[2] = Direct(0xFA0000, 0xFBFFFF, g_cartridgeBase);
    readByteList[3] = Handler(0xFF8000, 0xFFFFFF);
    readByteList[4] = End();
    std::memcpy(supervisorReadWordList, readByteList, sizeof supervisorReadWordList);

    userReadWordList[0] = Handler(0, 0xF);
    userReadWordList[1] = Direct(0x10, 0xFFFFF, g_ramBase + 0x10);
    userReadWordList[2] = Direct(0xFC0000, 0xFEFFFF, g_romBase);
    userReadWordList[3] = Direct(0xFA0000, 0xFBFFFF, g_cartridgeBase);
    userReadWordList[4] = Handler(0xFF8000, 0xFFFFFF);
    userReadWordList[5] = End();

    RegionListSet supervisor{fetchList, readByteList, supervisorReadWordList, nullptr, nullptr};
    RegionListSet user = supervisor;
    user.readWord = userReadWordList;
    g_cpu.supervisorRegions = supervisor;
    g_cpu.userRegions = user;
    g_cpu.currentRegions = supervisor;
}

int32_t ReadWord(const MemoryRegion* list, uint32_t address) {
    for (const MemoryRegion* r = list; r->first != 0xFFFFFFFF; ++r) {
        if (address < r->first || address > r->last) continue;
        if (r->read || !r->hostBase) return -1;
        uint16_t w;
        std::memcpy(&w, r->hostBase + (address - r->first), 2);
        return w;
    }
    return -1;
}

int32_t FetchWord(const FetchRegion* list, uint32_t address) {
    for (const FetchRegion* r = list; r->first != 0xFFFFFFFF; ++r) {
        if (address < r->first || address > r->last) continue;
        uint16_t w;
        std::memcpy(&w, reinterpret_cast<const uint8_t*>(r->hostOffset + static_cast<intptr_t>(address)), 2);
        return w;
    }
    return -1;
}

}  // namespace StandIn

int LoadImageSwapped(const char* path, uint8_t* destination) {
    if (!path || std::strlen(path) < 2) return -1;
    size_t room = StandIn::RoomAt(destination);
    if (room == 0) return -1;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::vector<uint8_t> data(room);
    size_t n = std::fread(data.data(), 1, room, f);
    std::fclose(f);
    for (size_t i = 0; i + 1 < n; i += 2) {
        destination[i + 1] = data[i];
        destination[i] = data[i + 1];
    }
    if ((n & 1) && n < room) destination[n] = data[n - 1];
    return static_cast<int>(n);
}

MemoryRegion* FindRegion(MemoryRegion* list, const uint8_t* hostBase) {
    for (MemoryRegion* r = list; r->first != 0xFFFFFFFF; ++r)
        if (r->hostBase == hostBase) return r;
    return nullptr;
}
