// Helpers for the snapshot tests on a started machine: bodies written by hand,
// chunks and whole machines saved to memory, and bodies loaded through the
// bounded chunk reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "snapshot/snapshot_registry.h"
#include "tests/machine/frame_fixture.h"

namespace SnapshotTest {

using Bytes = std::vector<uint8_t>;

// A body or file built field by field.
struct Body {
    Bytes bytes;
    Body& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Body& Raw(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    Body& Fill(size_t n, uint8_t v = 0) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    Body& Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size() + 1));
        return Raw(s.c_str(), s.size() + 1);
    }
    Body& Packed(const void* data, uint32_t n) {
        SnapshotStream s;
        s.OpenMemory(&bytes, true);
        SnapshotStream::WriteCompressed(s, data, n);
        return *this;
    }
    Body& Chunk(const char* tag, const Bytes& body) {
        Raw(tag, 4);
        U32(static_cast<uint32_t>(body.size()));
        return Raw(body.data(), body.size());
    }
    operator const Bytes&() const { return bytes; }
};

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

inline Bytes SaveBody(SnapshotChunkFunction save) {
    Bytes out;
    SnapshotStream s;
    s.OpenMemory(&out, true);
    EXPECT_TRUE(save(s));
    EXPECT_TRUE(s.Close());
    return out;
}

// Loads a body as the chunk reader does: bounded to it, read exactly.
inline bool LoadBody(SnapshotChunkFunction load, const Bytes& body) {
    SnapshotStream s;
    s.OpenMemory(const_cast<Bytes*>(&body), false);
    return SnapshotFile::LoadBody(s, static_cast<uint32_t>(body.size()), load);
}

inline Bytes SaveMachine() {
    Bytes out;
    SnapshotStream s;
    s.OpenMemory(&out, true);
    EXPECT_TRUE(g_snapshotRegistry.SaveTo(s));
    return out;
}

inline const SnapshotChunkEntry& Entry(const char* tag) {
    char t[5];
    std::memcpy(t, tag, 5);
    const SnapshotChunkEntry* e = g_snapshotRegistry.Find(SnapshotTag(t));
    if (!e) ADD_FAILURE() << "no chunk " << tag << " registered";
    static const SnapshotChunkEntry none{};
    return e ? *e : none;
}

inline std::string TagText(uint32_t tag) {
    return {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
            static_cast<char>(tag)};
}

// The chunks of a file: {tag, offset of the body, length}.
struct ChunkSpan {
    std::string tag;
    size_t body;
    uint32_t length;
};
inline std::vector<ChunkSpan> Chunks(const Bytes& file) {
    std::vector<ChunkSpan> spans;
    for (size_t at = 0; at + 8 <= file.size();) {
        ChunkSpan c{std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4), at + 8,
                    GetU32(file, at + 4)};
        spans.push_back(c);
        at = c.body + c.length;
    }
    return spans;
}

// A started machine running a test program, in a scratch directory.
class MachineFixture : public FrameTest::FrameFixture {
protected:
    void StartProgram(const std::string& rom, const std::string& extraMachine = "") {
        ScratchDir::Write("run.ini", FrameTest::SettingsText(FrameTest::RomPath(rom), extraMachine));
        ASSERT_FALSE(Start("-autorun run.ini").has_value());
        ASSERT_EQ(g_runState, RunState::Running);
    }
};

}  // namespace SnapshotTest
