// The disk loader's file path: the input is written to a file and inserted as
// "<file>.zip/<member>" (a member's exact name, its name in another case, the
// second member's name, a name the archive does not hold) or as the file
// itself. A load gives the same disk as the member's bytes loaded from
// memory; a member of an archive is never writable; every sector reads
// within the drive's buffer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "floppy/floppy_drive.h"
#include "floppy/zip_reader.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

// The names of the archive's first two members, read from memory.
std::vector<std::string> MemberNames(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    std::vector<uint8_t> copy(data, data + size);
    FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    if (file == nullptr) return names;
    ZipReader* reader = ZipReader::OpenStream(file);
    if (reader == nullptr) return names;
    do {
        if (const char* name = ZipReader::MemberName(reader)) names.emplace_back(name);
    } while (names.size() < 2 && ZipReader::NextMember(reader) == 0);
    ZipReader::Close(reader);
    return names;
}

std::string OtherCase(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return s;
}

// Everything the member holds, read through the path as the drive reads it.
bool ReadMember(const std::string& path, std::vector<uint8_t>& bytes) {
    ZipReader* reader = ZipReader::OpenPath(path.c_str());
    if (reader == nullptr) return false;
    const int64_t length = ZipReader::Size(reader);
    bool ok = length >= 0 && length <= kMaxImageFileBytes;
    if (ok) {
        bytes.assign(size_t(length), 0);
        ok = ZipReader::Read(bytes.data(), 1, bytes.size(), reader) == bytes.size() && ZipReader::MemberIntact(reader);
    }
    ZipReader::Close(reader);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FloppyDrive* const drive = new FloppyDrive();
    static FloppyDrive* const fromMemory = new FloppyDrive();
    const std::string archive = FuzzFolder::Path() + "/disk.zip";
    FUZZ_CHECK(FuzzFolder::WriteFile(archive, data, size));

    const std::vector<std::string> names = MemberNames(data, size);
    const std::string first = names.empty() ? "DISK.ST" : names[0];
    std::string path = archive;
    switch (size % 5) {
        case 0: path += "/" + first; break;
        case 1: path += "/" + OtherCase(first); break;
        case 2: path += "/" + (names.size() > 1 ? names[1] : first); break;
        case 3: path += "\\no such member.st"; break;
        default: break;  // the file itself
    }
    const bool member = path != archive;

    const bool loaded = drive->Load(path.c_str());
    FUZZ_CHECK(loaded == (drive->loaded != 0));
    if (!loaded) {
        FUZZ_CHECK(drive->errorText != nullptr && drive->image.empty());
        return 0;
    }
    FUZZ_CHECK(drive->errorText == nullptr);
    FUZZ_CHECK(!member || !drive->writable);
    FUZZ_CHECK(std::strcmp(drive->path, path.c_str()) == 0);

    // Read from a file or from memory, the same bytes make the same disk.
    std::vector<uint8_t> bytes;
    FUZZ_CHECK(ReadMember(path, bytes));
    if (drive->format != DiskImageStx) {
        FUZZ_CHECK(fromMemory->LoadFromMemory(bytes.data(), bytes.size()));
        FUZZ_CHECK(fromMemory->format == drive->format && fromMemory->sides == drive->sides &&
                   fromMemory->tracks == drive->tracks && fromMemory->sectorsPerTrack == drive->sectorsPerTrack &&
                   fromMemory->imageLength == drive->imageLength && fromMemory->fdiTrackMode == drive->fdiTrackMode);
        FUZZ_CHECK(fromMemory->image == drive->image);
        fromMemory->Eject();
    }

    const int lastSector = drive->fdiTrackMode ? 12 : drive->sectorsPerTrack + 1;
    for (int t = -1; t <= std::min(drive->tracks, 90); ++t)
        for (int s = -1; s <= drive->sides; ++s)
            for (int sector = 0; sector <= std::min(lastSector, 40); ++sector)
                if (drive->ReadSector(t, s, sector))
                    FUZZ_CHECK(drive->lastSectorSize > 0 &&
                               size_t(drive->lastSectorSize) <= sizeof(drive->sectorBuffer));
    drive->modified = 0;  // nothing is written back to the input's file
    FUZZ_CHECK(drive->Eject() && !drive->loaded);
    return 0;
}
