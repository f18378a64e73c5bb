// The user's list of TOS ROM and cartridge images, each recognised by the
// first bytes of its file, with at most one TOS and one cartridge active; and
// the loading of the active images into the emulated ROM and cartridge areas,
// where a TOS image is mapped at the base address its own header names.
#pragma once

#include <cstdint>

enum RomKind : int32_t {
    Tos = 0,                  // first word 0x602E or 0x601E (a branch)
    DiagnosticCartridge = 1,  // first long 0xFA52235F
    Cartridge = 2,            // first long 0xABCDEF42
};

constexpr int RomHeaderBytes = 64;
constexpr int RomPathCapacity = 256;  // at most 255 characters and a NUL

struct RomListEntry {
    int32_t active;
    int32_t id;
    int32_t kind;  // a RomKind
    char path[RomPathCapacity];
    uint8_t header[RomHeaderBytes];  // the file's first bytes as stored; 0 past its end
    RomListEntry* next;              // the next, older entry
};

class RomList {
public:
    RomList() = default;
    ~RomList();
    RomList(const RomList&) = delete;
    RomList& operator=(const RomList&) = delete;

    // Adds a file at the head of the list; its new id, or -1 when refused (a
    // path listed already, in any case of its letters; a path too long; a file
    // that does not open or has no known header).
    int Add(const char* path);
    void Remove(int id);
    const uint8_t* HeaderById(int id) const;
    int KindById(int id) const;
    int Count() const;
    int IdAt(int position) const;
    const char* PathById(int id) const;
    int IsActive(int id) const;
    // A TOS entry becomes the active TOS; a cartridge entry toggles and becomes
    // the only active cartridge. An id not in the list counts as a cartridge's,
    // so it leaves no cartridge active.
    void Select(int id);
    // The first active entry in list order of the TOS family (0) or of either
    // cartridge kind (1); -1 when none.
    int FirstActive(int wantCartridge) const;

    int32_t nextId = 0;
    RomListEntry* head = nullptr;

private:
    RomListEntry* Find(int id) const;
};

// Built with the other global objects (machine/global_objects.cpp).
extern RomList& g_romList;

// Classifies the first bytes of a file (header of RomHeaderBytes bytes); -1
// when they name no known kind.
int RomKindOfHeader(const uint8_t* header);

constexpr uint32_t DefaultRomBaseAddress = 0xFC0000;
constexpr int TosPathCapacity = 260;

extern int32_t g_romBaseAddress;  // ST address of the TOS ROM; the blitter reads it
extern uint8_t g_tosLoaded;       // 1 after a TOS image loaded
extern char g_tosPath[TosPathCapacity];

// Loads a TOS image into the ROM area and maps the ROM at the base address of
// its header (the processor is not reset). Returns the bytes loaded; 0 or less
// on failure, which leaves g_tosLoaded 0 and the ROM's mapping as it was.
int LoadTosImage(const char* path);
// Loads the active cartridge into the cartridge area, or fills it with 0xFF.
void LoadActiveCartridge();
