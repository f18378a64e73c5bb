// MSA images: a 10-byte header of big-endian words (0x0E0F, sectors per track,
// sides - 1, first track 0, last track), then per track-side a big-endian
// length and the track's bytes, raw when the length is the track's size and
// otherwise run-length packed ({0xE5, value, big-endian count} is a run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Largest track the packer's buffer holds: 64 sectors of 512 bytes.
constexpr int kMsaMaxSectorsPerTrack = 64;

// Unpacks an MSA file into out, a zeroed buffer of kMinImageBufferBytes laid
// out as a flat image. Returns null on success, else why it failed.
const char* DecodeMsa(const uint8_t* file, size_t length, int sides, int tracks, int sectorsPerTrack,
                      std::vector<uint8_t>& out);

// Builds an MSA file from a flat image of sides x tracks x sectorsPerTrack
// sectors; a track whose packed form is not shorter than the track is stored raw.
std::vector<uint8_t> PackMsa(const uint8_t* image, int sides, int tracks, int sectorsPerTrack);

// Appends a 16-bit value high byte first.
void WriteBigEndian16(uint16_t value, std::vector<uint8_t>& out);
