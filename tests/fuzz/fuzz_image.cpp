// Disk image parser: recognise and convert an image, read every sector,
// write one, and pack the flat image as MSA and unpack it again.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "floppy/disk_image.h"
#include "floppy/floppy_drive.h"
#include "floppy/fdc.h"
#include "machine/memory.h"
#include "floppy/msa_image.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FloppyDrive* const drive = new FloppyDrive();  // reused, as a machine's drive is
    if (!drive->LoadFromMemory(data, size)) {
        FUZZ_CHECK(!drive->loaded && drive->errorText && drive->image.empty());
        return 0;
    }
    FUZZ_CHECK(drive->loaded);
    const int lastSector = drive->fdiTrackMode ? 12 : drive->sectorsPerTrack + 1;
    for (int t = -1; t <= drive->tracks; ++t)
        for (int s = -1; s <= drive->sides; ++s)
            for (int sector = 0; sector <= lastSector; ++sector)
                if (drive->ReadSector(t, s, sector))
                    FUZZ_CHECK(drive->lastSectorSize > 0 &&
                               size_t(drive->lastSectorSize) <= sizeof(drive->sectorBuffer));

    if (!drive->fdiTrackMode && drive->tracks > 0 && drive->sides > 0 && drive->sectorsPerTrack > 0) {
        // One sector written from RAM reads back as written.
        AllocateEmulatedMemory();
        uint8_t* ram = g_ramBase;
        for (int i = 0; i < 512; ++i) ram[0x1000 + i] = static_cast<uint8_t>(i * 7 + size);
        g_fdc.dmaAddress = int32_t(0x1000);
        const int t = int(size % size_t(drive->tracks));
        FUZZ_CHECK(drive->WriteSector(t, drive->sides - 1, 1));
        FUZZ_CHECK(drive->ReadSector(t, drive->sides - 1, 1));
        FUZZ_CHECK(std::memcmp(drive->sectorBuffer, ram + 0x1000, 512) == 0);
    }

    if (!drive->fdiTrackMode && drive->sides >= 1 && drive->sides <= 2 && drive->tracks >= 1 &&
        drive->sectorsPerTrack >= 1 && drive->sectorsPerTrack <= kMsaMaxSectorsPerTrack) {
        // The round trip covers the first tracks, up to 16 KB, to keep runs quick.
        const size_t trackBytes = size_t(drive->sides) * drive->sectorsPerTrack * 512;
        const int tracks = int(std::min<size_t>(size_t(drive->tracks), std::max<size_t>(1, 0x4000 / trackBytes)));
        const size_t bytes = trackBytes * size_t(tracks);
        if (bytes <= kMinImageBufferBytes) {
            std::vector<uint8_t> packed = PackMsa(drive->image.data(), drive->sides, tracks, drive->sectorsPerTrack);
            static std::vector<uint8_t> unpacked;
            FUZZ_CHECK(DecodeMsa(packed.data(), packed.size(), drive->sides, tracks, drive->sectorsPerTrack,
                                 unpacked) == nullptr);
            FUZZ_CHECK(std::memcmp(unpacked.data(), drive->image.data(), bytes) == 0);
        }
    }
    return 0;
}
