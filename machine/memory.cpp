// The emulated memory block and the processor's region lists.
#include "machine/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "config/settings.h"
#include "machine/io_bus.h"
#include "machine/regular_file.h"
#include "snapshot/snapshot_registry.h"

// Owns the one host block that holds RAM, ROM and cartridge, and describes it to the processor as
// lists of address ranges. AllocateEmulatedMemory must come first, since BuildRegionLists turns
// host pointers into offsets from the block. Later changes of RAM size, ROM address or screen
// window edit the records in place, so a rebuild puts them back to the defaults. The snapshot
// functions store and restore RAM through the same size setting.
uint8_t* g_memoryBlock = nullptr;
uint8_t* g_ramBase = nullptr;
uint8_t* g_romBase = nullptr;
uint8_t* g_cartridgeBase = nullptr;

const int32_t g_ramSizeTable[4] = {0x80000, 0x100000, 0x200000, 0x400000};
// The RAM that reads can reach, in bytes, not the size of the area: writes are accepted over the
// full RamAreaSize.
int32_t g_ramBytes = 0x100000;

FetchRegion g_fetchRegions[FetchRegionCount];
MemoryRegion g_readByteRegions[ReadByteRegionCount];
MemoryRegion g_supervisorReadWordRegions[SupervisorReadWordRegionCount];
MemoryRegion g_userReadWordRegions[UserReadWordRegionCount];
MemoryRegion g_writeByteRegions[WriteRegionCount];
MemoryRegion g_writeWordRegions[WriteRegionCount];

namespace {

// The processor keeps host addresses as offsets into the registered block.
uint32_t BlockOffset(const uint8_t* host) { return static_cast<uint32_t>(host - g_memoryBlock); }

// The third field is biased by the start address, so adding a full address gives the block offset.
// The subtraction may wrap, and the addition wraps back: offset 0x400000 with first 0xE00000
// stores 0xFF600000, and address 0xE00010 then gives 0x400010.
FetchRegion Fetch(uint32_t first, uint32_t last, const uint8_t* host) {
    return {first, last, BlockOffset(host) - first};
}

// Unlike a fetch record, this holds the block offset of the range's first byte, without bias. The
// null handler is what marks the record as direct.
MemoryRegion Direct(uint32_t first, uint32_t last, const uint8_t* host) {
    return {first, last, {nullptr}, BlockOffset(host)};
}

MemoryRegion Reading(uint32_t first, uint32_t last, RegionReadHandler handler) {
    return {first, last, RegionHandler{.read = handler}, 0};
}

MemoryRegion Writing(uint32_t first, uint32_t last, RegionWriteHandler handler) {
    return {first, last, RegionHandler{.write = handler}, 0};
}

constexpr FetchRegion FetchEnd{RegionListEnd, RegionListEnd, 0};
constexpr MemoryRegion EndOfList{RegionListEnd, RegionListEnd, {nullptr}, 0};

// Remaining bytes of the area that holds `p`, or 0 outside the block.
size_t AreaRoomAt(const uint8_t* p) {
    if (g_memoryBlock == nullptr) return 0;
    const struct {
        const uint8_t* base;
        uint32_t size;
    } areas[] = {{g_ramBase, RamAreaSize}, {g_romBase, RomAreaSize}, {g_cartridgeBase, CartridgeAreaSize}};
    for (const auto& a : areas)
        if (p >= a.base && p < a.base + a.size) return static_cast<size_t>(a.base + a.size - p);
    return 0;
}

}  // namespace

// A second call keeps the existing block and its contents. On failure the four pointers stay null.
bool AllocateEmulatedMemory() {
    if (g_memoryBlock != nullptr) return true;
    auto* block = static_cast<uint8_t*>(std::calloc(EmulatedMemorySize, 1));
    if (block == nullptr) return false;
    g_memoryBlock = block;
    g_ramBase = block + RamAreaOffset;
    g_romBase = block + RomAreaOffset;
    g_cartridgeBase = block + CartridgeAreaOffset;
    return true;
}

void FreeEmulatedMemory() {
    // The processor lets go of the block before it is freed, so it is never left with a dangling
    // one.
    Cpu::SetMemoryBlock(nullptr, 0);
    std::free(g_memoryBlock);
    g_memoryBlock = g_ramBase = g_romBase = g_cartridgeBase = nullptr;
}

// Starts from 1 MB of RAM, the default ROM address and a screen window at address 0. Range ends
// are inclusive.
void BuildRegionLists() {
    const uint32_t ramLast = 0x0FFFFF;
    const uint32_t romFirst = DefaultRomAddress, romLast = 0xFEFFFF;
    const uint32_t cartFirst = CartridgeAddress, cartLast = 0xFBFFFF;
    const uint32_t ioFirst = IoAreaAddress, ioLast = 0xFFFFFF;

    g_fetchRegions[0] = Fetch(0, ramLast, g_ramBase);
    g_fetchRegions[1] = Fetch(romFirst, romLast, g_romBase);
    g_fetchRegions[2] = Fetch(cartFirst, cartLast, g_cartridgeBase);
    g_fetchRegions[3] = FetchEnd;

    g_readByteRegions[0] = Direct(0, ramLast, g_ramBase);
    g_readByteRegions[1] = Direct(romFirst, romLast, g_romBase);
    g_readByteRegions[2] = Direct(cartFirst, cartLast, g_cartridgeBase);
    g_readByteRegions[3] = Reading(ioFirst, ioLast, IoBus::ReadByte);
    g_readByteRegions[4] = EndOfList;

    g_supervisorReadWordRegions[0] = Direct(0, ramLast, g_ramBase);
    g_supervisorReadWordRegions[1] = Direct(romFirst, romLast, g_romBase);
    g_supervisorReadWordRegions[2] = Direct(cartFirst, cartLast, g_cartridgeBase);
    g_supervisorReadWordRegions[3] = Reading(ioFirst, ioLast, IoBus::ReadWord);
    g_supervisorReadWordRegions[4] = EndOfList;

    // User mode: word and long reads of the vectors at 0-15 are refused.
    g_userReadWordRegions[0] = Reading(0, 0x0F, IoBus::UserBusError);
    // The host base moves up with the start address, and SetRamSize looks this record up by the
    // same shifted base.
    g_userReadWordRegions[1] = Direct(0x10, ramLast, g_ramBase + 0x10);
    g_userReadWordRegions[2] = Direct(romFirst, romLast, g_romBase);
    g_userReadWordRegions[3] = Direct(cartFirst, cartLast, g_cartridgeBase);
    g_userReadWordRegions[4] = Reading(ioFirst, ioLast, IoBus::ReadWord);
    g_userReadWordRegions[5] = EndOfList;

    // Writes: the screen window first, then RAM from address 8 (the reset
    // vectors copied from the ROM are not writable) to 4 MB whatever the RAM
    // size, then the I/O area. ROM and cartridge have no write record.
    g_writeByteRegions[0] = Writing(0, ScreenWindowSize - 1, IoBus::ScreenWriteByte);
    // This range overlaps the screen window, so the window's record has to stay ahead of it for
    // screen writes to be logged.
    g_writeByteRegions[1] = Direct(8, RamAreaSize - 1, g_ramBase + 8);
    g_writeByteRegions[2] = Writing(ioFirst, ioLast, IoBus::WriteByte);
    g_writeByteRegions[3] = EndOfList;

    g_writeWordRegions[0] = Writing(0, ScreenWindowSize - 1, IoBus::ScreenWriteWord);
    g_writeWordRegions[1] = Direct(8, RamAreaSize - 1, g_ramBase + 8);
    g_writeWordRegions[2] = Writing(ioFirst, ioLast, IoBus::WriteWord);
    g_writeWordRegions[3] = EndOfList;

    RegionListSet supervisor{};
    supervisor.fetch = g_fetchRegions;
    supervisor.readByte = g_readByteRegions;
    supervisor.readWord = g_supervisorReadWordRegions;
    supervisor.writeByte = g_writeByteRegions;
    supervisor.writeWord = g_writeWordRegions;
    // Only the word reads differ between the modes, so user-mode byte reads of 0-15 still go
    // straight to RAM.
    RegionListSet user = supervisor;
    user.readWord = g_userReadWordRegions;
    g_cpu.supervisorRegions = supervisor;
    g_cpu.userRegions = user;
    g_cpu.currentRegions = supervisor;
    g_ramBytes = ramLast + 1;
    Cpu::SetMemoryBlock(g_memoryBlock, EmulatedMemorySize);
}

// Only the low two bits of the index count, and 3 is treated as 2, giving 2 MB. Index 0 gives
// 0x80000 bytes and a last address of 0x7FFFF. The write records are left alone because they span
// the whole RAM area at any size.
void SetRamSize(int index) {
    int i = index & 3;
    if (i == 3) i = 2;
    const int32_t size = g_ramSizeTable[i];
    g_ramBytes = size;
    const uint32_t last = static_cast<uint32_t>(size) - 1;
    g_fetchRegions[0].last = last;
    if (MemoryRegion* r = FindRegion(g_readByteRegions, g_ramBase)) r->last = last;
    if (MemoryRegion* r = FindRegion(g_supervisorReadWordRegions, g_ramBase)) r->last = last;
    if (MemoryRegion* r = FindRegion(g_userReadWordRegions, g_ramBase + 0x10)) r->last = last;
}

// Handler records hold 0 as host base, which is also RAM's offset in the
// block: only direct records can match.
MemoryRegion* FindRegion(MemoryRegion* list, const uint8_t* hostBase) {
    const uint32_t offset = BlockOffset(hostBase);
    // The walk stops only at the end record, so a list must be terminated before it is searched.
    for (MemoryRegion* r = list; r->first != RegionListEnd; ++r)
        if (r->handler.read == nullptr && r->hostBase == offset) return r;
    return nullptr;
}

// The sum is taken in 64 bits so that it cannot wrap: base 0xFFFFFFFE with size 4 would come to 2
// in 32 bits and pass. A ROM may end right below the I/O area.
bool RomMappingFits(uint32_t base, uint32_t size) {
    return (base & 1) == 0 && size >= 1 && size <= RomAreaSize && uint64_t{base} + size <= IoAreaAddress;
}

void MoveRomRecords(uint32_t first, uint32_t last) {
    // The fetch record is rebuilt because its bias depends on the start address. The read records
    // keep their host base, which is also how they are found, and change only their range.
    g_fetchRegions[1] = Fetch(first, last, g_romBase);
    for (MemoryRegion* list : {g_readByteRegions, g_supervisorReadWordRegions, g_userReadWordRegions}) {
        if (MemoryRegion* r = FindRegion(list, g_romBase)) {
            r->first = first;
            r->last = last;
        }
    }
}

// Copies a file into one of the three areas with the bytes of each pair exchanged, and returns the
// number of bytes read, or -1 if the path, the destination or the file is refused. Reading stops
// at the end of the area that holds the destination, so a longer file is cut there.
int LoadImageSwapped(const char* path, uint8_t* destination) {
    if (path == nullptr || std::strlen(path) < 2) return -1;
    const size_t room = AreaRoomAt(destination);
    if (room == 0) return -1;
    std::FILE* f = OpenRegularFile(path);
    if (f == nullptr) return -1;
    std::vector<uint8_t> data(room);
    const size_t n = std::fread(data.data(), 1, room, f);
    std::fclose(f);
    // With 5 bytes, the loop swaps pairs 0-1 and 2-3, and byte 4 goes to destination[5] below.
    for (size_t i = 0; i + 1 < n; i += 2) {
        destination[i + 1] = data[i];
        destination[i] = data[i + 1];
    }
    // An odd last byte takes the even ST place of its pair; the other byte of
    // the pair is left as it was.
    if ((n & 1) != 0 && n < room) destination[n] = data[n - 1];
    return static_cast<int>(n);
}

// Relies on BuildRegionLists keeping the window as record 0 of both write lists.
void SetScreenWindow(uint32_t start) {
    for (MemoryRegion* r : {&g_writeByteRegions[0], &g_writeWordRegions[0]}) {
        r->first = start;
        r->last = start + ScreenWindowSize - 1;
    }
}

bool SaveRamChunk(SnapshotStream& s) {
    SnapshotStream::WriteU32(s, RamChunkVersion);
    SnapshotStream::WriteU32(s, static_cast<uint32_t>(RAMSize));
    // Only the RAM in use is stored, and its length follows from the size index written before it.
    SnapshotStream::WriteCompressed(s, g_ramBase, static_cast<uint32_t>(g_ramBytes));
    return !s.Failed();
}

// An index above 3 is refused before anything changes. A trial run checks the data and leaves RAM
// and its size as they are.
bool LoadRamChunk(SnapshotStream& s) {
    SnapshotStream::ReadU32(s);  // the version
    const uint32_t sizeIndex = SnapshotStream::ReadU32(s);
    if (s.Failed() || sizeIndex > 3) return false;
    // Index 3 maps to 2 here as in SetRamSize, so the trial expects the same length as the real
    // load.
    const uint32_t capacity = static_cast<uint32_t>(g_ramSizeTable[sizeIndex == 3 ? 2 : sizeIndex]);
    if (g_snapshotTrial) {
        // The block must unpack to its size, though the RAM keeps its contents.
        static std::vector<uint8_t> scratch;
        scratch.resize(capacity);
        return SnapshotStream::ReadCompressed(s, scratch.data(), capacity, nullptr);
    }
    RAMSize = static_cast<int32_t>(sizeIndex);
    // The size is set before unpacking because it supplies g_ramBytes, the length expected below.
    // If unpacking then fails, the new size stays.
    SetRamSize(RAMSize);
    const bool unpacked = SnapshotStream::ReadCompressed(s, g_ramBase, static_cast<uint32_t>(g_ramBytes), nullptr);
    std::memcpy(g_ramBase, g_romBase, 8);  // the reset vectors, read from ROM
    return unpacked;
}
