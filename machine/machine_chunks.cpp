// The "MAIN" and "SND!" chunks.
#include "machine/machine_chunks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/rom_list.h"
#include "config/settings.h"
#include "files/open_folder.h"
#include "machine/global_objects.h"
#include "snapshot/snapshot_registry.h"
#include "ui/main_window.h"
#include "ui/disk_page.h"

namespace {

// A stored path, whole: {count, characters, NUL} with the count at most the
// destination's capacity. False for a longer or unterminated one.
bool ReadPath(SnapshotStream& s, char* destination, size_t capacity) {
    const uint32_t n = SnapshotStream::ReadU32(s);
    if (s.Failed() || n == 0 || n > capacity) return false;
    std::vector<char> text(n);
    if (SnapshotStream::ReadBytes(s, text.data(), n) != n || text[n - 1] != '\0') return false;
    std::memcpy(destination, text.data(), n);
    return true;
}

// A path from a snapshot may name a file that is gone, or one that its
// links may not lead to (the drive and the TOS loader handle that, and say
// why), but never a folder, a device or a pipe. It is looked at as the walk
// finds it, through no link the walk would refuse.
bool OpensOnlyRegularFiles(const char* path) {
    if (path[0] == '\0') return true;
    AtomicFile::OpenFolder folder;
    std::string why;
    return !folder.Open(path, why) || !folder.There() || S_ISREG(folder.Judged().st_mode);
}

}  // namespace

bool SaveMainChunk(SnapshotStream& s) {
    SnapshotStream::WriteU32(s, MainChunkVersion);
    SnapshotStream::WriteU32(s, static_cast<uint32_t>(Machine));
    SnapshotStream::WriteString(s, g_versionString);
    SnapshotStream::WriteString(s, DriveA);
    SnapshotStream::WriteU32(s, static_cast<uint32_t>(g_romList.FirstActive(0)));
    SnapshotStream::WriteString(s, g_tosPath);
    return !s.Failed();
}

bool LoadMainChunk(SnapshotStream& s) {
    const int32_t version = static_cast<int32_t>(SnapshotStream::ReadU32(s));
    if (s.Failed() || version > static_cast<int32_t>(MainChunkVersion)) return false;
    const int32_t machine = static_cast<int32_t>(SnapshotStream::ReadU32(s));
    SnapshotStream::ReadString(s, nullptr, 0);  // the version string of the program that wrote it
    char drive[sizeof DriveA];
    if (!ReadPath(s, drive, sizeof drive)) return false;
    int32_t tosId = -1;
    char tos[TosPathCapacity] = {};
    if (version >= 2) {
        tosId = static_cast<int32_t>(SnapshotStream::ReadU32(s));
        if (!ReadPath(s, tos, sizeof tos)) return false;
    }
    if (s.Failed() || !OpensOnlyRegularFiles(drive) || !OpensOnlyRegularFiles(tos)) return false;
    if (g_snapshotTrial) return true;

    Machine = machine;
    std::memcpy(DriveA, drive, sizeof drive);
    const bool inserted = g_driveA.Insert(DriveA);
    if (!g_driveA.keptIn.empty()) {
        // The disk in the drive could not be written back; its changes are
        // in a new file, and the drive was given the snapshot's disk.
        TellDiskNotWrittenBack();
    } else if (!inserted && g_driveA.loaded) {
        // The disk in the drive could not be written back, so it stays there.
        TellDiskNotWrittenBack();
        std::snprintf(DriveA, sizeof DriveA, "%s", g_driveA.path);
    }
    if (version >= 2) {
        if (tosId != -1) g_romList.Select(tosId);
        LoadTosImage(tos);
    }
    return true;
}

bool SaveSoundChunk(SnapshotStream& s) {
    SnapshotStream::WriteU32(s, SoundChunkVersion);
    return g_ym.SaveRegisters(s) && !s.Failed();
}

bool LoadSoundChunk(SnapshotStream& s) {
    SnapshotStream::ReadU32(s);  // the version
    const uint64_t registersAt = s.Position();
    SnapshotStream::ReadU32(s);
    uint8_t registers[14];
    SnapshotStream::ReadBytes(s, registers, sizeof registers);
    if (s.Failed()) return false;
    if (g_snapshotTrial) return true;
    s.Seek(registersAt);
    return g_ym.LoadRegisters(s);
}
