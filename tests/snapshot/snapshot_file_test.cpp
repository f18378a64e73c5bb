// The chunk container: tags and lengths as written, and loading chunk by
// chunk with its stopping rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "snapshot/snapshot_file.h"
#include "tests/snapshot/scratch_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the fake chunk functions saw, and the state they save.
std::vector<std::string> g_loaded;
uint32_t g_mainValue = 0;
std::string g_name;

bool SaveMain(SnapshotStream& s) {
    SnapshotStream::WriteU32(s, 1);  // version
    SnapshotStream::WriteU32(s, g_mainValue);
    return true;
}
// A version other than 1 is refused before the global changes. The name is recorded before the
// stream's state is checked, so a call that returns false can still have added MAIN to g_loaded.
bool LoadMain(SnapshotStream& s) {
    if (SnapshotStream::ReadU32(s) != 1) return false;
    g_mainValue = SnapshotStream::ReadU32(s);
    g_loaded.push_back("MAIN");
    return !s.Failed();
}
bool SaveName(SnapshotStream& s) { return SnapshotStream::WriteString(s, g_name.c_str()); }
bool LoadName(SnapshotStream& s) {
    char buf[64];
    if (!SnapshotStream::ReadString(s, buf, sizeof buf)) return false;
    g_name = buf;
    g_loaded.push_back("IT! ");
    return true;
}
bool SaveEmpty(SnapshotStream&) { return true; }
bool LoadEmpty(SnapshotStream&) {
    g_loaded.push_back("ACIA");
    return true;
}
// Used both as a save function, in Save's list, and as a load function, through Find, so one tag
// covers refusal in both directions.
bool Refuse(SnapshotStream&) { return false; }

// The lookup handed to ReadChunks. Null marks a tag with no load function, and LoadingRules
// expects that to fail the load instead of being skipped.
SnapshotChunkFunction Find(uint32_t tag) {
    switch (tag) {
        case SnapshotTag("MAIN"): return LoadMain;
        case SnapshotTag("IT! "): return LoadName;
        case SnapshotTag("ACIA"): return LoadEmpty;
        case SnapshotTag("BAD!"): return Refuse;
        default: return nullptr;
    }
}

class ContainerTest : public ::testing::Test {
protected:
    // The globals are shared by the tests, so they are set anew before each one. The four bytes of
    // 0x12345678 differ, which lets the expected file show their order.
    ContainerTest() {
        g_loaded.clear();
        g_mainValue = 0x12345678;
        g_name = "hello";
    }

    Bytes Save(std::initializer_list<std::pair<const char*, SnapshotChunkFunction>> chunks, bool* ok = nullptr) {
        SnapshotStream s;
        EXPECT_TRUE(s.Open(file_.Path(), true));
        bool all = true;
        for (auto& [tag, fn] : chunks) {
            char t[5];
            std::memcpy(t, tag, 5);
            // Builds at run time the value SnapshotTag gives at compile time, first character in
            // the top byte: "MAIN" becomes 0x4D41494E. Going through uint8_t keeps a character
            // above 0x7F from spreading its sign bits.
            uint32_t v = (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
                         (uint32_t(uint8_t(t[2])) << 8) | uint8_t(t[3]);
            if (!SnapshotFile::WriteChunk(s, v, fn)) {
                all = false;
                break;
            }
        }
        if (ok) *ok = all;
        s.Close();
        return file_.Read();
    }
    // Overwrites the file Save wrote, so tests keep Save's bytes in their own copy and cut or
    // patch that.
    bool Load(const Bytes& file) {
        file_.Write(file);
        SnapshotStream s;
        EXPECT_TRUE(s.Open(file_.Path(), false));
        return SnapshotFile::ReadChunks(s, Find);
    }

    ScratchFile file_{"snap.Ostra"};
};

TEST_F(ContainerTest, TagsInReadingOrderAndTrueLengths) {
    static_assert(SnapshotTag("MAIN") == 0x4D41494E);
    static_assert(SnapshotTag("IT! ") == 0x49542120);
    Bytes f = Save({{"MAIN", SaveMain}, {"IT! ", SaveName}, {"ACIA", SaveEmpty}});
    // The lengths count the body alone, low byte first. "IT! " has 10: a four-byte count of 6,
    // then hello with its terminator. The chunks therefore begin at 0, 16 and 34 and the file ends
    // at 42, offsets the later tests rely on.
    const Bytes expected = {'M',  'A',  'I', 'N', 8,   0,   0,   0,   1,   0,   0, 0, 0x78, 0x56,
                            0x34, 0x12, 'I', 'T', '!', ' ', 10,  0,   0,   0,   6, 0, 0,    0,
                            'h',  'e',  'l', 'l', 'o', 0,   'A', 'C', 'I', 'A', 0, 0, 0,    0};
    EXPECT_EQ(f, expected);
}

TEST_F(ContainerTest, FailingSaveStopsTheFile) {
    bool ok = true;
    Bytes f = Save({{"MAIN", SaveMain}, {"BAD!", Refuse}, {"ACIA", SaveEmpty}}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(f.size(), 16u + 8u);  // MAIN whole, then BAD!'s tag and zero length
}

TEST_F(ContainerTest, LoadingRules) {
    const Bytes full = Save({{"MAIN", SaveMain}, {"IT! ", SaveName}, {"ACIA", SaveEmpty}});
    auto cut = [&](size_t n) { return Bytes(full.begin(), full.begin() + static_cast<long>(n)); };
    // Replaces four tag bytes and leaves the length and body as they were, so only the tag can
    // cause the failure.
    auto with = [&](size_t at, const char* tag) {
        Bytes b = full;
        std::memcpy(b.data() + at, tag, 4);
        return b;
    };
    Bytes twice = full;
    twice.insert(twice.end(), full.begin(), full.begin() + 16);
    struct {
        const char* what;
        Bytes file;
        bool ok;
        std::vector<std::string> loaded;
    } cases[] = {
        {"whole file", full, true, {"MAIN", "IT! ", "ACIA"}},
        {"empty file", {}, true, {}},
        {"ends 2 bytes into a tag", cut(34 + 2), true, {"MAIN", "IT! "}},
        {"ends at a chunk boundary", cut(16), true, {"MAIN"}},
        {"ends inside a length", cut(16 + 6), false, {"MAIN"}},
        {"ends inside a body", cut(16 + 12), false, {"MAIN"}},
        {"unknown tag", with(16, "WHAT"), false, {"MAIN"}},
        {"load function refuses", with(34, "BAD!"), false, {"MAIN", "IT! "}},
        {"chunk twice", twice, true, {"MAIN", "IT! ", "ACIA", "MAIN"}},
    };
    for (auto& c : cases) {
        g_loaded.clear();
        EXPECT_EQ(Load(c.file), c.ok) << c.what;
        EXPECT_EQ(g_loaded, c.loaded) << c.what;
    }
}

TEST_F(ContainerTest, EveryTruncationLoadsWholeChunksOrFails) {
    const Bytes full = Save({{"MAIN", SaveMain}, {"IT! ", SaveName}, {"ACIA", SaveEmpty}});
    const size_t starts[] = {0, 16, 34, 42};  // where each chunk begins, then the end
    for (size_t n = 0; n < full.size(); ++n) {
        g_loaded.clear();
        bool ok = Load(Bytes(full.begin(), full.begin() + static_cast<long>(n)));
        // Ends as the number of chunks that lie wholly before the cut. For n = 19 it is 1 and the
        // cut is 3 bytes into a tag, so the load passes; for n = 20 the tag is complete but has no
        // length, so it must fail.
        size_t whole = 0;
        while (whole + 1 < std::size(starts) && starts[whole + 1] <= n) ++whole;
        // Only a cut at a chunk boundary or inside a tag loads, and then just
        // the chunks before it.
        bool shouldLoad = n - starts[whole] < 4;
        EXPECT_EQ(ok, shouldLoad) << "cut at " << n;
        if (ok) {
            EXPECT_EQ(g_loaded.size(), whole) << "cut at " << n;
        }
    }
}

}  // namespace
