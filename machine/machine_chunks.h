// The snapshot chunks of the machine as a whole: "MAIN" (the machine type,
// the disk in drive A and the TOS in use) and "SND!" (the YM2149 generator's
// registers).
#pragma once

#include <cstdint>

class SnapshotStream;

constexpr uint32_t MainChunkVersion = 2;
constexpr uint32_t SoundChunkVersion = 1;
constexpr uint32_t SoundChunkBytes = 4 + 4 + 14;
static_assert(SoundChunkBytes == 22);

bool SaveMainChunk(SnapshotStream& stream);
// A version above 2 is refused with only the version read. Sets Machine,
// puts the stored path into DriveA and inserts it into drive A; from version
// 2 selects the stored TOS entry (unless -1) and loads the stored TOS path.
// A path longer than its setting, or one that names something other than a
// regular file, refuses the chunk before anything changes.
bool LoadMainChunk(SnapshotStream& stream);

bool SaveSoundChunk(SnapshotStream& stream);
bool LoadSoundChunk(SnapshotStream& stream);
