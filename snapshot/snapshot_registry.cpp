// The chunk registry, whole-machine loads, the slots and their previews.
#include "snapshot/snapshot_registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.h"
#include "files/working_names.h"
#include "machine/machine_reset.h"
#include "machine/regular_file.h"

bool g_snapshotTrial = false;

namespace {

// Larger than any snapshot of this machine (4 MB of RAM, packed, and a few
// kilobytes of chips) by far; a bigger file is no snapshot.
constexpr long MaxSnapshotBytes = 64L << 20;

// Why a snapshot file did not open, in words, where they say more than the
// system's text for its errno: a link that may not be followed, named with
// its owner. A file that is no regular file keeps the text of a missing one.
std::string OpenReason(int error, const std::string& why) {
    return error == ENOENT || why == std::strerror(error) ? std::string() : why;
}

// The whole of a regular file; false for anything else, or a file too big.
// error receives the system's reason when the file could not be read (0 when
// it was read but is too big to be a snapshot), and reason the words of a
// refused link (OpenReason).
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, int& error, std::string& reason) {
    bytes.clear();
    error = 0;
    if (!path) return false;
    std::string why;
    std::FILE* f = OpenRegularFile(path, &why);
    if (!f) {
        error = errno;
        reason = OpenReason(error, why);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) error = errno;
    ok = ok && st.st_size <= MaxSnapshotBytes;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
            ok = false;
        }
    }
    if (ok && !bytes.empty()) {
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (!ok) error = std::ferror(f) && errno != 0 ? errno : EIO;
    }
    std::fclose(f);
    if (!ok) bytes.clear();
    return ok;
}

// Sets g_snapshotTrial for one scope.
struct TrialScope {
    TrialScope() { g_snapshotTrial = true; }
    ~TrialScope() { g_snapshotTrial = false; }
};

}  // namespace

SnapshotRegistry::SnapshotRegistry() { SnapshotStream::InitCompression(); }

bool SnapshotRegistry::Register(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save, bool trialSafe) {
    if (count >= Capacity || Find(tag) != nullptr) return false;
    entries[count++] = {tag, load, save, trialSafe};
    return true;
}

const SnapshotChunkEntry* SnapshotRegistry::Find(uint32_t tag) const {
    for (int i = 0; i < count; ++i)
        if (entries[i].tag == tag) return &entries[i];
    return nullptr;
}

bool SnapshotRegistry::SaveTo(SnapshotStream& stream) {
    for (int i = 0; i < count; ++i)
        if (!SnapshotFile::WriteChunk(stream, entries[i].tag, entries[i].save)) return false;
    return !stream.Failed();
}

bool SnapshotRegistry::LoadFrom(SnapshotStream& stream) {
    return SnapshotFile::ReadChunks(stream, [this](uint32_t tag) -> SnapshotChunkFunction {
        const SnapshotChunkEntry* e = Find(tag);
        return e ? e->load : nullptr;
    });
}

bool SnapshotRegistry::SaveOrLoad(const char* path, bool load) {
    fileError = 0;
    fileReason.clear();
    if (!path) return false;
    if (load) {
        SnapshotStream stream;
        std::string why;
        if (!stream.Open(path, false, &why)) {
            fileError = errno;
            fileReason = OpenReason(fileError, why);
            return false;
        }
        return LoadFrom(stream);
    }
    // The whole snapshot is made in memory; the file is only replaced once it
    // exists completely.
    std::vector<uint8_t> bytes;
    SnapshotStream stream;
    stream.OpenMemory(&bytes, true);
    if (!SaveTo(stream) || !stream.Close()) return false;
    if (AtomicFile::Write(path, bytes.data(), bytes.size(), {}, nullptr, &fileReason)) return true;
    fileError = errno;
    return false;
}

// Every chunk has a length within the file, and at least one has a
// registered tag: a file of none would load as a success that changed
// nothing.
bool SnapshotRegistry::CheckLayout(const std::vector<uint8_t>& bytes) const {
    SnapshotStream stream;
    stream.OpenMemory(const_cast<std::vector<uint8_t>*>(&bytes), false);
    bool known = false;
    const bool walked = SnapshotFile::WalkChunks(stream, [&](uint32_t tag, uint32_t) {
        known = known || Find(tag) != nullptr;
        return true;
    });
    return walked && known;
}

bool SnapshotRegistry::LoadWholeFromMemory(const std::vector<uint8_t>& bytes, bool resetFirst) {
    if (!CheckLayout(bytes)) return false;

    // The trial runs the chunks the file holds. The chunks that cannot check
    // themselves are kept aside and put back afterwards, whatever the trial
    // did to them.
    std::vector<uint8_t> kept;
    {
        SnapshotStream out;
        out.OpenMemory(&kept, true);
        for (int i = 0; i < count; ++i)
            if (!entries[i].trialSafe && !SnapshotFile::WriteChunk(out, entries[i].tag, entries[i].save)) return false;
        if (!out.Close()) return false;
    }
    bool trialLoaded;
    {
        TrialScope trial;
        SnapshotStream in;
        in.OpenMemory(const_cast<std::vector<uint8_t>*>(&bytes), false);
        trialLoaded = LoadFrom(in);
        SnapshotStream back;
        back.OpenMemory(&kept, false);
        if (!LoadFrom(back)) return false;
    }
    if (!trialLoaded) return false;

    if (resetFirst) ResetMachine(true);
    SnapshotStream in;
    in.OpenMemory(const_cast<std::vector<uint8_t>*>(&bytes), false);
    return LoadFrom(in);
}

bool SnapshotRegistry::LoadWhole(const char* path, bool resetFirst) {
    std::vector<uint8_t> bytes;
    fileReason.clear();
    return ReadWholeFile(path, bytes, fileError, fileReason) && LoadWholeFromMemory(bytes, resetFirst);
}

const char* SnapshotRegistry::SlotPath(int slot) {
    if (slot < 0 || slot >= SnapshotSlotCount) return nullptr;
    std::snprintf(slotPath_, sizeof slotPath_, "%s/OstraMemoryShot_%d.Ostra", SnapshotFolder, slot + 1);
    return slotPath_;
}

const char* SnapshotRegistry::OwnSlotPath(int slot) {
    const char* path = SlotPath(slot);
    fileError = 0;
    fileReason.clear();
    if (path == nullptr) return nullptr;
    fileReason = AtomicFile::NotOwnHere(path);
    if (fileReason.empty()) return path;
    fileError = EACCES;
    return nullptr;
}

bool SnapshotRegistry::LoadSlot(int slot) {
    const char* path = OwnSlotPath(slot);
    return path && LoadWhole(path, false);
}

bool SnapshotRegistry::ResetAndLoadSlot(int slot) {
    const char* path = OwnSlotPath(slot);
    return path && LoadWhole(path, true);
}

bool SnapshotRegistry::SaveSlot(int slot) {
    const char* path = OwnSlotPath(slot);
    return path && SaveOrLoad(path, false);
}

bool SnapshotRegistry::EraseSlot(int slot) {
    const char* path = OwnSlotPath(slot);
    if (path == nullptr) return false;
    // The file goes from the folder the walk of its folder's name reaches;
    // a link at its own name is removed, not what it leads to.
    AtomicFile::OpenFolder folder;
    std::string why;
    if (folder.OpenItself(AtomicFile::FolderOf(path), why) && folder.Remove(AtomicFile::NameOf(path)) == 0) return true;
    fileError = errno;
    fileReason = OpenReason(fileError, why);
    return false;
}

bool SnapshotRegistry::ReadPreviewFrom(SnapshotStream& stream) {
    const SnapshotChunkEntry* shot = Find(SnapshotTag("SHOT"));
    if (!shot || !shot->load) return false;
    bool found = false, loaded = false;
    SnapshotFile::WalkChunks(stream, [&](uint32_t tag, uint32_t length) {
        if (tag != shot->tag) return true;
        found = true;
        loaded = SnapshotFile::LoadBody(stream, length, shot->load);
        return false;
    });
    return found && loaded;
}

bool SnapshotRegistry::ReadSlotPreview(int slot) {
    const char* path = OwnSlotPath(slot);
    SnapshotStream stream;
    return path && stream.Open(path, false) && ReadPreviewFrom(stream);
}
