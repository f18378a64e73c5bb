// Recognition of raw ST, MSA, DIM, FDI and STX images by their headers.
#include "floppy/disk_image.h"

#include <cstring>
#include <initializer_list>

namespace {

// Tries one format after another on the header and stops at the first match, filling info only
// then. Formats with a signature come first; a raw image has none, so it is judged by its boot
// sector's geometry and last by its size alone.
int Be16(const uint8_t* p) { return p[0] << 8 | p[1]; }
int Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// The track counts that formatting programs write: 80 and a few more.
constexpr int MinGuessedTracks = 79;
constexpr int MaxGuessedTracks = 86;

}  // namespace

bool RecognizeDiskImage(const uint8_t* h, int64_t fileSize, DiskImageInfo& info) {
    if (Be16(h) == 0x0E0F && Be16(h + 6) == 0) {
        info.format = DiskImageMsa;
        info.sectorsPerTrack = Be16(h + 2);
        // The header holds the highest side and track index, so a stored 79 becomes 80 tracks.
        info.sides = Be16(h + 4) + 1;
        info.tracks = Be16(h + 8) + 1;
        return true;
    }
    if (std::memcmp(h, "Formatted Disk Image file", 25) == 0) {
        info.format = DiskImageFdi;
        info.sides = static_cast<int8_t>(h[0x90]) + 1;
        info.tracks = Be16(h + 0x8E) + 1;
        info.sectorsPerTrack = 0;
        return true;
    }
    if (Le16(h) == 0x4242 && Le16(h + 0x0A) == 0 && Le16(h + 0x0C) < 85 && Le16(h + 0x08) <= 11 &&
        Le16(h + 0x0E) <= 2) {
        info.format = DiskImageDim;
        info.sides = Le16(h + 0x0E);
        info.tracks = Le16(h + 0x0C) + 1;
        info.sectorsPerTrack = Le16(h + 0x08);
        return true;
    }
    // Four bytes are compared, so the zero after the letters must match too.
    if (std::memcmp(h, "RSY", 4) == 0) {
        info.format = DiskImageStx;
        info.sides = info.tracks = info.sectorsPerTrack = 0;
        return true;
    }
    int bootSectors = Le16(h + 0x18);
    int bootSides = Le16(h + 0x1A);
    int bootTotal = Le16(h + 0x13);
    // The size must match the boot sector's total exactly, and the lower bounds keep the divisor
    // below from being zero: 1440 sectors on 2 sides of 9 give 80 tracks.
    if (bootSectors >= 9 && bootSectors <= 11 && bootSides >= 1 && bootSides <= 2 && bootTotal >= 1 &&
        bootTotal <= 1826 && fileSize == int64_t{bootTotal} * 512) {
        info.format = DiskImageSt;
        info.sectorsPerTrack = bootSectors;
        info.sides = bootSides;
        info.tracks = bootTotal / (bootSides * bootSectors);
        return true;
    }
    // 0xE4400 is 1826 * 512, the same upper limit as in the boot sector test.
    if (fileSize > 0 && fileSize % 512 == 0 && fileSize <= 0xE4400) {
        const int sectors = static_cast<int>(fileSize / 512);
        const int sides = sectors >= 913 ? 2 : 1;
        const int perSide = sectors / sides;
        auto take = [&](int perTrack) {
            info.format = DiskImageSt;
            info.sides = sides;
            info.sectorsPerTrack = perTrack;
            info.tracks = perSide / perTrack;
        };
        // A disk of about 80 tracks first, the commonest formats first: 720
        // sectors a side are 80 tracks of 9, not 72 of 10.
        for (int perTrack : {9, 10, 11}) {
            const int tracks = perSide / perTrack;
            if (perSide % perTrack == 0 && tracks >= MinGuessedTracks && tracks <= MaxGuessedTracks) {
                take(perTrack);
                return true;
            }
        }
        // No split gave a track count in range, so the largest exact divisor wins: 1000 sectors
        // are 500 a side, hence 50 tracks of 10.
        for (int perTrack : {11, 10, 9}) {
            if (perSide % perTrack != 0) continue;
            take(perTrack);
            return true;
        }
    }
    return false;
}
