// The registry of the machine's snapshot chunks, the ten snapshot slots, the
// slots' preview reader and the default snapshot.
//
// A saved snapshot holds every registered chunk, in registration order.
// Saving goes to memory first and then replaces the file through a temporary
// file in the same folder, so a failed save keeps the old file. A load
// replaces the state of the parts whose chunks the file holds; the parts
// whose chunk is absent keep theirs. Loading comes in two forms: SaveOrLoad
// loads chunk by chunk, the chunks before a failure staying loaded; LoadWhole
// (the slots and the default snapshot) first checks the whole file by a trial
// load and changes nothing unless every chunk in it loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snapshot/snapshot_file.h"

struct SnapshotChunkEntry {
    uint32_t tag;  // the first character in the most significant byte
    SnapshotChunkFunction load;
    SnapshotChunkFunction save;
    // The load function honours g_snapshotTrial: it reads and checks its body
    // but changes nothing. Chunks without it are saved before a trial load and
    // put back after it.
    bool trialSafe;
};

// True while a load only checks a file (see SnapshotChunkEntry::trialSafe).
extern bool g_snapshotTrial;

constexpr int SnapshotSlotCount = 10;
constexpr const char* SnapshotFolder = "MemoryShot";
constexpr const char* DefaultSnapshotPath = "MemoryShot/DefaultSnapshot.Ostra";

class SnapshotRegistry {
public:
    static constexpr int Capacity = 32;

    // No chunks; runs the compression library's start-up check.
    SnapshotRegistry();

    // Appends a chunk; false (nothing added) when the registry is full or the
    // tag is registered already.
    bool Register(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save, bool trialSafe = false);
    const SnapshotChunkEntry* Find(uint32_t tag) const;

    // Saves the machine into the file at path, or loads it chunk by chunk.
    // False when the file cannot be opened or written, a save function fails,
    // a tag is not registered or a chunk does not load.
    bool SaveOrLoad(const char* path, bool load);

    // Loads the chunks of a file, checked whole first: every chunk's length
    // lies within the file, at least one chunk is registered, and a trial
    // load of every chunk succeeds (an unknown tag fails it, as in
    // SaveOrLoad). Only then is the machine reset cold, when resetFirst is
    // set, and the file loaded. False, with the machine as it was, when the
    // file does not open or any check fails.
    bool LoadWhole(const char* path, bool resetFirst);
    bool LoadWholeFromMemory(const std::vector<uint8_t>& bytes, bool resetFirst);

    // Every registered chunk in order, or the chunks of a file.
    bool SaveTo(SnapshotStream& stream);
    bool LoadFrom(SnapshotStream& stream);

    // Slots 0 to 9 are the files "MemoryShot/OstraMemoryShot_1.Ostra" to
    // "..._10.Ostra". The name is formatted into one buffer that every slot
    // operation reuses; null for a slot outside 0 to 9. Every slot operation
    // below fails, with fileError EACCES and the reason in fileReason, where
    // the folder or the slot's file is another user's in a folder anyone may
    // write (AtomicFile::NotOwnHere): his files are not this user's snapshots.
    const char* SlotPath(int slot);
    // The chunks of the slot, checked whole first (LoadWhole, no reset).
    bool LoadSlot(int slot);
    // "Load & Run": the slot is checked whole, and only then the machine is
    // reset cold and the slot loaded. False, with the session untouched, when
    // the slot is missing or damaged.
    bool ResetAndLoadSlot(int slot);
    bool SaveSlot(int slot);
    // Deletes the slot's file; false when there was none to delete.
    bool EraseSlot(int slot);
    // Loads only the "SHOT" chunk of the slot's file (the preview picture);
    // false when the file does not open, holds no such chunk, or none is
    // registered.
    bool ReadSlotPreview(int slot);
    bool ReadPreviewFrom(SnapshotStream& stream);

    int count = 0;
    SnapshotChunkEntry entries[Capacity] = {};
    // After a SaveOrLoad, LoadWhole or slot save or load that failed: the
    // system's reason (an errno value) when the file could not be opened,
    // read or written, 0 when the failure was in the snapshot itself.
    int fileError = 0;
    // After a save that failed to replace the file, or a load or an erase
    // whose file did not open: the reason in words (a link that may not be
    // followed, named with its owner, an access list that cannot be kept),
    // where they say more than the system's text for fileError; else empty.
    std::string fileReason;

private:
    bool CheckLayout(const std::vector<uint8_t>& bytes) const;

    // SlotPath, where it may be used as this user's own; else null, with
    // fileError and fileReason set.
    const char* OwnSlotPath(int slot);

    char slotPath_[64] = {};
};
