// FDI images: a header with the geometry and one descriptor per track-side
// (type, data length in 256-byte pages), then the tracks' data. Tracks of type
// 3 and 4 hold nine or ten 512-byte sectors; type 0xE2 holds a stream of
// commands spelling out the decoded MFM track. They are converted into a list
// of records per track-side that the drive walks to find a sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kFdiMaxTrackSides = 180;
// Largest sector a data record may hold: size code 6 (8192 bytes) fits the
// drive's 12288-byte sector buffer, code 7 would not.
constexpr int kFdiMaxSizeCode = 6;

// The records of one track-side within the record buffer.
struct FdiTrackRecord {
    uint32_t length;  // bytes
    uint32_t offset;  // of the first record
};

// Records: an ID record is {0, track, side, sector, size code}; a data record
// is {1, length low, length high, length bytes}, so that a data record keeps
// its own length whatever ID record came before it.
constexpr uint8_t kFdiIdRecord = 0;
constexpr uint8_t kFdiDataRecord = 1;

// Converts a whole FDI file. Returns null on success, else why it failed.
const char* DecodeFdi(const uint8_t* file, size_t length, int sides, int tracks, std::vector<uint8_t>& records,
                      FdiTrackRecord (&entries)[kFdiMaxTrackSides]);

// Finds sector (track, side, sector) in one track-side's records and copies
// it word-swapped into sectorBuffer (sectorBufferBytes long), setting
// *lastSectorSize from its ID record. A data record shorter than that size is
// zero-filled. False when it is not there; *errorText is set when the records
// are damaged.
bool LookupFdiSector(const std::vector<uint8_t>& records, const FdiTrackRecord& entry, int track, int side, int sector,
                     uint8_t* sectorBuffer, size_t sectorBufferBytes, int* lastSectorSize, const char** errorText);
