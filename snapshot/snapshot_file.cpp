// Writing and reading the chunks of a snapshot file.
#include "snapshot/snapshot_file.h"

namespace SnapshotFile {

namespace {

void WriteTag(SnapshotStream& stream, uint32_t tag) {
    // Most significant byte first, the reverse of the length that follows, so 0x4D41494E is stored
    // as 4D 41 49 4E and reads as MAIN. WalkChunks puts the bytes together in the same order.
    uint8_t b[4] = {static_cast<uint8_t>(tag >> 24), static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 8),
                    static_cast<uint8_t>(tag)};
    SnapshotStream::WriteBytes(stream, b, 4);
}

}  // namespace

bool WriteChunk(SnapshotStream& stream, uint32_t tag, SnapshotChunkFunction save) {
    WriteTag(stream, tag);
    SnapshotStream::WriteU32(stream, 0);
    if (stream.Failed()) return false;
    // The header is 8 bytes, so a chunk begun at 0 has its body at 8 and its length field at 4. A
    // body of 100 bytes ends at 108, and 100 is written over the placeholder.
    const uint64_t bodyStart = stream.Position();
    if (!save || !save(stream) || stream.Failed()) return false;
    const uint64_t end = stream.Position();
    if (end - bodyStart > UINT32_MAX) return false;
    if (!stream.Seek(bodyStart - 4)) return false;
    SnapshotStream::WriteU32(stream, static_cast<uint32_t>(end - bodyStart));
    // Without the return to the end, the next chunk would overwrite this body.
    return stream.Seek(end) && !stream.Failed();
}

bool ReadChunks(SnapshotStream& stream, const std::function<SnapshotChunkFunction(uint32_t tag)>& findLoader) {
    bool refused = false;
    const bool walked = WalkChunks(stream, [&](uint32_t tag, uint32_t length) {
        // WalkChunks also returns true when the visitor stops it, so a refused chunk has to be
        // remembered here. A null loader is refused by LoadBody.
        refused = !LoadBody(stream, length, findLoader ? findLoader(tag) : nullptr);
        return !refused;
    });
    return walked && !refused;
}

bool LoadBody(SnapshotStream& stream, uint32_t length, SnapshotChunkFunction load) {
    if (!load || length > stream.Remaining()) return false;
    const uint64_t end = stream.Position() + length;
    stream.SetLimit(end);
    const bool ok = load(stream) && !stream.Failed() && stream.Position() == end;
    // Lifted after a failed load too, so the bound of one body never carries over to later reads.
    stream.ClearLimit();
    return ok;
}

bool WalkChunks(SnapshotStream& stream, const std::function<bool(uint32_t tag, uint32_t length)>& visit) {
    for (;;) {
        if (stream.Failed()) return false;
        if (stream.Remaining() < 4) return true;
        uint8_t b[4];
        SnapshotStream::ReadBytes(stream, b, 4);
        const uint32_t tag = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
        const uint32_t length = SnapshotStream::ReadU32(stream);
        if (stream.Failed() || length > stream.Remaining()) return false;
        const uint64_t end = stream.Position() + length;
        if (!visit(tag, length)) return true;
        // A visitor that read the whole body is already at the end; one that read nothing, or only
        // part, is moved there.
        if (stream.Position() != end && !stream.Seek(end)) return false;
    }
}

}  // namespace SnapshotFile
