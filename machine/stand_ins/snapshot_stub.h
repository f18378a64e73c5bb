// STAND-IN for the snapshot chunk registry and the chunk bodies of the
// snapshot subsystem: registration and save/load over the real chunk file,
// with empty bodies. Delete with snapshot_stub.cpp when the registry lands.
#pragma once

#include <cstdint>

#include "input/acia.h"
#include "input/keyboard_command_state.h"
#include "snapshot/snapshot_file.h"

struct SnapshotChunkEntry {
    uint32_t tag;
    SnapshotChunkFunction load;
    SnapshotChunkFunction save;
};

class SnapshotRegistry {
public:
    static constexpr int Capacity = 32;

    SnapshotRegistry();
    bool Register(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save);
    bool SaveOrLoad(const char* path, bool load);

    int count = 0;
    SnapshotChunkEntry entries[Capacity] = {};
};

bool LoadMainChunk(SnapshotStream& file);
bool SaveMainChunk(SnapshotStream& file);
bool LoadCpuChunk(SnapshotStream& file);
bool SaveCpuChunk(SnapshotStream& file);
bool LoadMfpChunk(SnapshotStream& file);
bool SaveMfpChunk(SnapshotStream& file);
bool LoadTimingChunk(SnapshotStream& file);
bool SaveTimingChunk(SnapshotStream& file);
bool LoadShifterChunk(SnapshotStream& file);
bool SaveShifterChunk(SnapshotStream& file);
bool LoadSoundChunk(SnapshotStream& file);
bool SaveSoundChunk(SnapshotStream& file);
bool LoadRamChunk(SnapshotStream& file);
bool SaveRamChunk(SnapshotStream& file);
