// The snapshot file container: chunks back to back, each a four-character tag,
// a 32-bit little-endian body length and the body, with no file header and no
// end marker. Each chunk's body is written and read by its owner's save and
// load functions through the stream primitives.
#pragma once

#include <cstdint>
#include <functional>

#include "snapshot/snapshot_stream.h"

using SnapshotChunkFunction = bool (*)(SnapshotStream& stream);

// A tag as a value whose most significant byte is the first character
// ("MAIN" is 0x4D41494E); the file shows the characters in reading order.
constexpr uint32_t SnapshotTag(const char (&name)[5]) {
    return (uint32_t{static_cast<uint8_t>(name[0])} << 24) | (uint32_t{static_cast<uint8_t>(name[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(name[2])} << 8) | uint32_t{static_cast<uint8_t>(name[3])};
}

namespace SnapshotFile {

// Writes one chunk: tag, a length of 0, the body from the save function, then
// the real length over the 0. False when the save function or a write failed
// (the file keeps what was written so far).
bool WriteChunk(SnapshotStream& stream, uint32_t tag, SnapshotChunkFunction save);

// Reads chunks until the file ends and hands each body to the load function
// that findLoader gives for its tag. Fewer than 4 bytes where a tag would
// start end the file (success). The load function reads through a stream
// bounded by the body's length and must stop exactly at its end. An unknown
// tag, a length beyond the end of the file, a load function that returns
// false, reads past the body or leaves part of it unread ends the file with
// failure; the chunks before stay loaded.
bool ReadChunks(SnapshotStream& stream, const std::function<SnapshotChunkFunction(uint32_t tag)>& findLoader);

// Runs a load function on the body of length bytes at the stream's position,
// bounded to the body: true when it succeeded and read exactly the body.
bool LoadBody(SnapshotStream& stream, uint32_t length, SnapshotChunkFunction load);

// Walks the chunks without reading their bodies: visit gets each tag and
// body length with the stream at the body's start, and returns false to stop
// the walk (WalkChunks then returns true at once). Fewer than 4 bytes where a
// tag would start end the walk; a cut length, or a length beyond the end of
// the file, fails it.
bool WalkChunks(SnapshotStream& stream, const std::function<bool(uint32_t tag, uint32_t length)>& visit);

}  // namespace SnapshotFile
