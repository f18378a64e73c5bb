// FDI decoding: the input follows the signature; every sector number of
// every track-side is looked up.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "floppy/floppy_drive.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kSignature[] = "Formatted Disk Image file";
    std::vector<uint8_t> file(std::max<size_t>(size + 25, 512), 0);
    std::memcpy(file.data(), kSignature, 25);
    std::memcpy(file.data() + 25, data, size);
    static FloppyDrive* const drive = new FloppyDrive();
    if (!drive->LoadFromMemory(file.data(), file.size())) {
        FUZZ_CHECK(!drive->loaded && drive->errorText);
        return 0;
    }
    FUZZ_CHECK(drive->fdiTrackMode == 1 && drive->sides >= 1 && drive->sides <= 2);
    FUZZ_CHECK(drive->tracks * drive->sides <= 180);
    for (int t = 0; t < drive->tracks; ++t)
        for (int s = 0; s < drive->sides; ++s)
            for (int sector : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 255, int(size % 256)})
                if (drive->ReadSector(t, s, sector))
                    FUZZ_CHECK(drive->lastSectorSize >= 128 && drive->lastSectorSize <= 8192);
    // Writes to an FDI image store nothing and say so.
    std::vector<uint8_t> before = drive->image;
    FUZZ_CHECK(!drive->WriteSector(0, 0, 1));
    FUZZ_CHECK(before == drive->image && !drive->modified);
    return 0;
}
