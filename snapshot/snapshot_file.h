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
// start end the file (success). An unknown tag, a load function that returns
// false, or a body that runs past the end of the file ends it with failure;
// the chunks before stay loaded. The length field does not position the
// stream: the next chunk starts where the load function stopped reading.
bool ReadChunks(SnapshotStream& stream, const std::function<SnapshotChunkFunction(uint32_t tag)>& findLoader);

}  // namespace SnapshotFile
