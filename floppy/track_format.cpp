// Raw track scanner. ID and data fields that do not end inside the track are
// ignored, so nothing is read past the 6250 bytes.
#include "floppy/track_format.h"

#include <cstring>

int ParseRawTrack(const uint8_t* raw, int track, int side, int sides, int sectorsPerTrack, uint8_t* image,
                  size_t imageCapacity) {
    int current = -1;
    int highest = 0;
    size_t i = 0;
    while (i + 3 < kRawTrackBytes) {
        if (raw[i] != 0xF5 || raw[i + 1] != 0xF5 || raw[i + 2] != 0xF5) {
            ++i;
            continue;
        }
        const uint8_t mark = raw[i + 3];
        if (mark == 0xFE) {
            // ID field: 0xFE, track, side, sector, size.
            if (i + 7 >= kRawTrackBytes) {
                ++i;
                continue;
            }
            current = raw[i + 6];
            if (current <= 11 && current > highest) highest = current;
            i += 8;
        } else if (mark == 0xFB) {
            if (i + 4 + 512 > kRawTrackBytes) {
                ++i;
                continue;
            }
            if (current >= 1 && current <= 11 && track >= 0 && side >= 0 && sectorsPerTrack > 0) {
                const uint64_t place =
                    ((uint64_t(track) * uint64_t(sides) + uint64_t(side)) * uint64_t(sectorsPerTrack) +
                     uint64_t(current - 1)) *
                    512;
                if (place + 512 <= imageCapacity) std::memcpy(image + place, raw + i + 4, 512);
            }
            i += 517;
        } else {
            i += 3;
        }
    }
    return highest;
}
