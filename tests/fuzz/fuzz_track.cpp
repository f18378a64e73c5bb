// Track-write parser: a raw track formatted into a writable flat image.
#include <cstring>
#include <memory>

#include "floppy/floppy_drive.h"
#include "floppy/fdc.h"
#include "machine/memory.h"
#include "floppy/track_format.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static FloppyDrive* const drive = new FloppyDrive();
    drive->image.assign(0x100000, 0);
    drive->loaded = 1;
    drive->writable = 1;
    drive->sides = 1 + (data[0] & 1);
    drive->sectorsPerTrack = 1 + data[1] % 11;
    drive->tracks = 1 + data[2] % 84;
    drive->imageLength = drive->sides * drive->tracks * drive->sectorsPerTrack * 512;
    const int track = data[3] % 90;  // a few outside 0-83 as well
    const int side = (data[3] >> 7) & 1;
    data += 4;
    size -= 4;
    AllocateEmulatedMemory();
    uint8_t* ram = g_ramBase;
    for (size_t i = 0; i < kRawTrackBytes; ++i) ram[0x2000 + (i ^ 1)] = i < size ? data[i] : 0;
    g_fdc.dmaAddress = int32_t(0x2000);
    drive->WriteTrack(track, side);
    FUZZ_CHECK(drive->sectorsPerTrack >= 1 && drive->sectorsPerTrack <= 11);
    FUZZ_CHECK(size_t(drive->sides) * drive->tracks * drive->sectorsPerTrack * 512 <= drive->image.size());
    // The formatted track and the last one of the grown geometry read back.
    const int lastTrack = drive->tracks - 1, lastSide = drive->sides - 1;
    for (int sector = 1; sector <= drive->sectorsPerTrack; ++sector) {
        FUZZ_CHECK(drive->ReadSector(lastTrack, lastSide, sector));
        if (track < drive->tracks && side < drive->sides) FUZZ_CHECK(drive->ReadSector(track, side, sector));
    }
    // Nothing is written back from a drive that came from no file.
    drive->modified = 0;
    drive->writable = 0;
    return 0;
}
