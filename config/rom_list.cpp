// The ROM image list and the TOS and cartridge loaders.
#include "config/rom_list.h"

#include "config/ini_file.h"
#include "config/machine_core_link.h"
#include "machine/regular_file.h"

#include <cstdio>
#include <cstring>

// Keeps a linked list of image files, each classified by its first bytes, and copies chosen images
// into the emulated memory block. Add reads a file's header once and stores it with its kind, so
// the later queries answer from the entry without opening the file again. Ids stay with their
// entries, while positions shift because new entries go in at the head. LoadActiveCartridge asks
// the list which file to use; LoadTosImage takes a path directly and records its result in the
// globals here.
int32_t g_romBaseAddress = static_cast<int32_t>(DefaultRomBaseAddress);
uint8_t g_tosLoaded = 0;
char g_tosPath[TosPathCapacity] = {};

namespace {

// Each byte is widened before its shift: left as a promoted int, a first byte of 0x80 or more
// would run into the sign bit at 24. Bytes FA 52 23 5F give 0xFA52235F on any host.
uint32_t BigEndianLong(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The file's first bytes, zero past its end; false when it does not open.
bool ReadHeader(const char* path, uint8_t* header) {
    std::memset(header, 0, RomHeaderBytes);
    std::FILE* f = OpenRegularFile(path);
    if (!f) return false;
    size_t n = std::fread(header, 1, RomHeaderBytes, f);
    (void)n;  // a short file keeps its zero padding
    std::fclose(f);
    return true;
}

// The file's length in bytes, -1 when it does not open.
long FileLength(const char* path) {
    std::FILE* f = OpenRegularFile(path);
    if (!f) return -1;
    // A failed ftell also gives -1, so callers need only test for a negative length.
    long length = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    std::fclose(f);
    return length;
}

bool IsCartridgeKind(int kind) { return kind == DiagnosticCartridge || kind == Cartridge; }

}  // namespace

int RomKindOfHeader(const uint8_t* header) {
    uint32_t word = (uint32_t{header[0]} << 8) | header[1];
    if (word == 0x602E || word == 0x601E) return Tos;
    uint32_t first = BigEndianLong(header);
    if (first == 0xFA52235F) return DiagnosticCartridge;
    if (first == 0xABCDEF42) return Cartridge;
    return -1;
}

RomList::~RomList() {
    while (head) {
        RomListEntry* e = head;
        // The next pointer is taken before the entry that holds it is deleted.
        head = e->next;
        delete e;
    }
    nextId = 0;
}

RomListEntry* RomList::Find(int id) const {
    for (RomListEntry* e = head; e; e = e->next)
        if (e->id == id) return e;
    return nullptr;
}

int RomList::Add(const char* path) {
    if (!path || std::strlen(path) >= RomPathCapacity) return -1;
    for (RomListEntry* e = head; e; e = e->next)
        if (NamesEqual(e->path, path)) return -1;

    auto* entry = new RomListEntry{};
    if (!ReadHeader(path, entry->header)) {
        delete entry;
        return -1;
    }
    int kind = RomKindOfHeader(entry->header);
    if (kind < 0) {
        delete entry;
        return -1;
    }
    entry->kind = kind;
    std::strcpy(entry->path, path);
    // The id is drawn only after every check has passed, so refused files use none up. Removal
    // does not hand ids back, so an old id cannot come to mean a newer entry.
    entry->id = nextId++;
    entry->active = 0;
    entry->next = head;
    head = entry;
    return entry->id;
}

void RomList::Remove(int id) {
    // Walks the links rather than the entries, so removing the head needs no special case. An
    // unknown id changes nothing.
    for (RomListEntry** link = &head; *link; link = &(*link)->next) {
        if ((*link)->id == id) {
            RomListEntry* e = *link;
            *link = e->next;
            delete e;
            return;
        }
    }
}

// The pointer leads into the entry itself and dangles once that entry is removed; the same holds
// for PathById.
const uint8_t* RomList::HeaderById(int id) const {
    RomListEntry* e = Find(id);
    return e ? e->header : nullptr;
}

int RomList::KindById(int id) const {
    RomListEntry* e = Find(id);
    return e ? e->kind : -1;
}

int RomList::Count() const {
    int n = 0;
    for (RomListEntry* e = head; e; e = e->next) ++n;
    return n;
}

// Position 0 is the newest entry; a position past the end gives -1.
int RomList::IdAt(int position) const {
    if (position < 0) return -1;
    RomListEntry* e = head;
    for (int i = 0; e && i < position; ++i) e = e->next;
    return e ? e->id : -1;
}

const char* RomList::PathById(int id) const {
    RomListEntry* e = Find(id);
    return e ? e->path : nullptr;
}

int RomList::IsActive(int id) const {
    RomListEntry* e = Find(id);
    return e ? e->active : 0;
}

void RomList::Select(int id) {
    RomListEntry* chosen = Find(id);
    bool tos = chosen && chosen->kind == Tos;
    // Choosing the active TOS again keeps it active, while choosing the active cartridge again
    // switches it off.
    if (chosen) chosen->active = tos ? 1 : !chosen->active;
    for (RomListEntry* e = head; e; e = e->next) {
        if (e == chosen) continue;
        // Only the chosen family is cleared, so changing the TOS leaves the cartridge selection
        // alone.
        if (tos ? e->kind == Tos : IsCartridgeKind(e->kind)) e->active = 0;
    }
}

int RomList::FirstActive(int wantCartridge) const {
    for (RomListEntry* e = head; e; e = e->next) {
        if (!e->active) continue;
        if (wantCartridge ? IsCartridgeKind(e->kind) : e->kind == Tos) return e->id;
    }
    return -1;
}

int LoadTosImage(const char* path) {
    // The path is kept for the snapshot; one too long for its field is refused
    // rather than remembered as another name.
    if (!path || std::strlen(path) >= TosPathCapacity || !g_memoryBlock) {
        g_tosLoaded = 0;
        return -1;
    }
    // The header first: a base the address map cannot hold is refused before
    // the ROM area changes.
    uint8_t header[RomHeaderBytes];
    const long length = FileLength(path);
    if (length < 0 || !ReadHeader(path, header)) {
        g_tosLoaded = 0;
        return -1;
    }
    // Bytes 8 to 11 of the header hold the base: 00 FC 00 00 gives 0xFC0000.
    const uint32_t base = BigEndianLong(header + 8);
    const uint32_t expected = length < static_cast<long>(RomAreaSize) ? static_cast<uint32_t>(length) : RomAreaSize;
    if (expected > 0 && !RomMappingFits(base, expected)) {
        g_tosLoaded = 0;
        return -1;
    }
    uint8_t* rom = g_memoryBlock + RomAreaOffset;
    int loaded = LoadImageSwapped(path, rom);
    if (loaded <= 0) {
        g_tosLoaded = 0;
        return loaded;
    }
    // The mapping never reaches past the checked span, whatever the loader reports.
    uint32_t size = static_cast<uint32_t>(loaded) < expected ? static_cast<uint32_t>(loaded) : expected;

    g_romBaseAddress = static_cast<int32_t>(base);
    // The end address is inclusive: base 0xFC0000 with size 0x30000 ends at 0xFEFFFF.
    MoveRomRecords(base, base + size - 1);

    // The reset vector (initial stack pointer and PC) is read from RAM 0-7.
    std::memcpy(g_memoryBlock + RamAreaOffset, rom, 8);
    std::strcpy(g_tosPath, path);
    g_tosLoaded = 1;
    return loaded;
}

void LoadActiveCartridge() {
    if (!g_memoryBlock) return;
    uint8_t* cartridge = g_memoryBlock + CartridgeAreaOffset;
    int id = g_romList.FirstActive(1);
    if (id >= 0) {
        LoadImageSwapped(g_romList.PathById(id), cartridge);
    } else {
        // Overwrites the whole area, so nothing of a cartridge loaded earlier remains.
        std::memset(cartridge, 0xFF, CartridgeAreaSize);
    }
}
