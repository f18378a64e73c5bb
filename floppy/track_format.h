// Parsing of a raw track written by the controller's write-track command:
// the ID fields and data fields behind three 0xF5 bytes (the bytes a format
// program writes for the A1 sync marks) are turned into sectors of a flat image.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of one raw track as the controller writes it.
constexpr size_t kRawTrackBytes = 6250;

// Scans a raw track in ST byte order. Data fields following an ID field with
// a sector number of 1 to 11 are copied to the flat place of (track, side,
// sector) for a geometry of `sides` sides and `sectorsPerTrack` sectors; a
// place outside the image buffer is skipped. Returns the highest sector
// number (at most 11) among the ID fields, 0 when there is none.
int ParseRawTrack(const uint8_t* raw, int track, int side, int sides, int sectorsPerTrack, uint8_t* image,
                  size_t imageCapacity);
