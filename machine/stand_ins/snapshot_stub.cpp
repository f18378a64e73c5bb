// STAND-IN snapshot registry and chunk bodies (see snapshot_stub.h): the
// registry saves and loads through the real chunk file, every body is empty.
#include "machine/stand_ins/snapshot_stub.h"

// Keeps a fixed table of tagged load and save functions and runs a snapshot file through it.
// Saving follows the order of registration, while loading looks up the tags that the file reader
// asks for, so chunks must be registered before SaveOrLoad. Constructing a registry also
// initialises the stream compression.
SnapshotRegistry::SnapshotRegistry() { SnapshotStream::InitCompression(); }

bool SnapshotRegistry::Register(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save) {
    // A full table refuses the entry and stays unchanged. Tags are not compared, so a repeated one
    // is saved twice but loads through its first entry.
    if (count >= Capacity) return false;
    entries[count++] = {tag, load, save};
    return true;
}

bool SnapshotRegistry::SaveOrLoad(const char* path, bool load) {
    SnapshotStream stream;
    // The flag asks for writing, hence the inversion.
    if (!stream.Open(path, !load)) return false;
    if (load) {
        return SnapshotFile::ReadChunks(stream, [this](uint32_t tag) -> SnapshotChunkFunction {
            for (int i = 0; i < count; ++i)
                if (entries[i].tag == tag) return entries[i].load;
            return nullptr;
        });
    }
    // The first chunk that fails ends the save, and later ones are not attempted.
    for (int i = 0; i < count; ++i)
        if (!SnapshotFile::WriteChunk(stream, entries[i].tag, entries[i].save)) return false;
    // A failure while closing also makes the save fail.
    return stream.Close();
}

namespace {
bool EmptyBody(SnapshotStream&) { return true; }
}  // namespace

bool LoadMainChunk(SnapshotStream& f) { return EmptyBody(f); }
bool SaveMainChunk(SnapshotStream& f) { return EmptyBody(f); }
bool LoadCpuChunk(SnapshotStream& f) { return EmptyBody(f); }
bool SaveCpuChunk(SnapshotStream& f) { return EmptyBody(f); }
bool LoadMfpChunk(SnapshotStream& f) { return EmptyBody(f); }
bool SaveMfpChunk(SnapshotStream& f) { return EmptyBody(f); }
bool LoadTimingChunk(SnapshotStream& f) { return EmptyBody(f); }
bool SaveTimingChunk(SnapshotStream& f) { return EmptyBody(f); }
bool LoadShifterChunk(SnapshotStream& f) { return EmptyBody(f); }
bool SaveShifterChunk(SnapshotStream& f) { return EmptyBody(f); }
bool LoadSoundChunk(SnapshotStream& f) { return EmptyBody(f); }
bool SaveSoundChunk(SnapshotStream& f) { return EmptyBody(f); }
bool LoadRamChunk(SnapshotStream& f) { return EmptyBody(f); }
bool SaveRamChunk(SnapshotStream& f) { return EmptyBody(f); }
