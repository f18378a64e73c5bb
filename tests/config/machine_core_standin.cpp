// Stand-in definitions of the machine core globals and routines that
// config/machine_core_link.h declares, for the tests only.
#include "tests/config/machine_core_standin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

uint8_t* g_memoryBlock = nullptr;
uint8_t g_autorun = 0;
char g_autorunPath[260] = {};

namespace StandIn {

FetchRecord fetchList[4];
DataRecord readByteList[5];
DataRecord supervisorReadWordList[5];
DataRecord userReadWordList[6];

namespace {

constexpr uint32_t End = 0xFFFFFFFF;

DataRecord Direct(uint32_t first, uint32_t last, uint8_t* host) { return {first, last, false, host}; }
DataRecord Handler(uint32_t first, uint32_t last) { return {first, last, true, nullptr}; }

DataRecord* FindRecord(DataRecord* list, const uint8_t* hostBase) {
    for (DataRecord* r = list; r->first != End; ++r)
        if (!r->handler && r->hostBase == hostBase) return r;
    return nullptr;
}

}  // namespace

uint8_t* Ram() { return g_memoryBlock + RamAreaOffset; }
uint8_t* Rom() { return g_memoryBlock + RomAreaOffset; }
uint8_t* Cartridge() { return g_memoryBlock + CartridgeAreaOffset; }

void BuildMachine() {
    if (!g_memoryBlock) g_memoryBlock = static_cast<uint8_t*>(std::malloc(BlockSize));
    std::memset(g_memoryBlock, 0, BlockSize);

    auto fetch = [](uint32_t first, uint32_t last, uint8_t* host) {
        return FetchRecord{first, last, reinterpret_cast<intptr_t>(host) - static_cast<intptr_t>(first)};
    };
    fetchList[0] = fetch(0, 0xFFFFF, Ram());
    fetchList[1] = fetch(0xFC0000, 0xFEFFFF, Rom());
    fetchList[2] = fetch(0xFA0000, 0xFBFFFF, Cartridge());
    fetchList[3] = FetchRecord{End, End, 0};

    readByteList[0] = Direct(0, 0xFFFFF, Ram());
    readByteList[1] = Direct(0xFC0000, 0xFEFFFF, Rom());
    readByteList[2] = Direct(0xFA0000, 0xFBFFFF, Cartridge());
    readByteList[3] = Handler(0xFF8000, 0xFFFFFF);
    readByteList[4] = DataRecord{End, End, false, nullptr};
    std::memcpy(supervisorReadWordList, readByteList, sizeof supervisorReadWordList);

    userReadWordList[0] = Handler(0, 0xF);
    userReadWordList[1] = Direct(0x10, 0xFFFFF, Ram() + 0x10);
    userReadWordList[2] = Direct(0xFC0000, 0xFEFFFF, Rom());
    userReadWordList[3] = Direct(0xFA0000, 0xFBFFFF, Cartridge());
    userReadWordList[4] = Handler(0xFF8000, 0xFFFFFF);
    userReadWordList[5] = DataRecord{End, End, false, nullptr};
}

int32_t ReadWord(const DataRecord* list, uint32_t address) {
    for (const DataRecord* r = list; r->first != End; ++r) {
        if (address < r->first || address > r->last) continue;
        if (r->handler) return -1;
        uint16_t w;
        std::memcpy(&w, r->hostBase + (address - r->first), 2);
        return w;
    }
    return -1;
}

int32_t FetchWord(const FetchRecord* list, uint32_t address) {
    for (const FetchRecord* r = list; r->first != End; ++r) {
        if (address < r->first || address > r->last) continue;
        uint16_t w;
        std::memcpy(&w, reinterpret_cast<const uint8_t*>(r->hostOffset + static_cast<intptr_t>(address)), 2);
        return w;
    }
    return -1;
}

}  // namespace StandIn

void MoveRomRecords(uint32_t first, uint32_t last) {
    using namespace StandIn;
    fetchList[1] = FetchRecord{first, last, reinterpret_cast<intptr_t>(Rom()) - static_cast<intptr_t>(first)};
    for (DataRecord* list : {readByteList, supervisorReadWordList, userReadWordList}) {
        if (DataRecord* r = FindRecord(list, Rom())) {
            r->first = first;
            r->last = last;
        }
    }
}

int LoadImageSwapped(const char* path, uint8_t* destination) {
    using namespace StandIn;
    if (!path || std::strlen(path) < 2 || !g_memoryBlock) return -1;
    size_t room = 0;
    if (destination == Rom()) room = RomAreaSize;
    if (destination == Cartridge()) room = CartridgeAreaSize;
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
