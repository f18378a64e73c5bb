// Disk image formats and their recognition from the first 512 bytes of a file.
#pragma once

#include <cstddef>
#include <cstdint>

enum DiskImageFormat : int {
    DiskImageSt = 0,  // raw sectors
    DiskImageMsa = 1,
    DiskImageDim = 2,
    DiskImageFdi = 3,
    DiskImageStx = 4,
};

// What FloppyDrive::Identify learns about a file.
struct DiskImageInfo {
    int sides = 0;
    int tracks = 0;
    int sectorsPerTrack = 0;
    int64_t fileSize = 0;
    float fillPercent = 100.0f;  // at most 100
    int writable = 0;
    DiskImageFormat format = DiskImageSt;
};

constexpr size_t kDiskHeaderBytes = 512;
constexpr size_t kSectorBytes = 512;
// No image file above this size is read.
constexpr int64_t kMaxImageFileBytes = 16 * 1024 * 1024;
// Flat images get a buffer of at least this size (shorter files read as zeros
// beyond their end); an MSA image is unpacked into exactly this much.
constexpr size_t kMinImageBufferBytes = 0x100000;

// Applies the format tests in order (MSA, FDI, DIM, STX, raw by boot sector,
// raw by size) and fills sides, tracks, sectorsPerTrack and format. False when
// no test matches.
bool RecognizeDiskImage(const uint8_t* header, int64_t fileSize, DiskImageInfo& info);
