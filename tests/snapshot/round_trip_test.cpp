// Whole machines through snapshot files: a snapshot taken while a program
// runs restores a freshly started machine to the same state, which then runs
// on exactly as the first; and no damaged copy of it changes a running one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "tests/snapshot/machine_snapshot.h"
#include "tests/working_folder.h"

namespace SnapshotTest {
namespace {

class RoundTripTest : public MachineFixture {};

struct MachineState {
    Bytes ram;
    uint32_t d[8], a[8], pc, sr, otherStack;
    Bytes snapshot;
};

MachineState Capture() {
    MachineState s;
    s.ram.assign(g_ramBase, g_ramBase + g_ramBytes);
    std::memcpy(s.d, g_cpu.d, sizeof s.d);
    std::memcpy(s.a, g_cpu.a, sizeof s.a);
    s.pc = g_cpu.pc;
    s.sr = g_cpu.sr;
    s.otherStack = g_cpu.otherStackPointer;
    s.snapshot = SaveMachine();
    return s;
}

void ExpectSame(const MachineState& x, const MachineState& y) {
    EXPECT_TRUE(x.ram == y.ram) << "RAM differs";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(x.d[i], y.d[i]) << "D" << i;
        EXPECT_EQ(x.a[i], y.a[i]) << "A" << i;
    }
    EXPECT_EQ(x.pc, y.pc);
    EXPECT_EQ(x.sr, y.sr);
    EXPECT_EQ(x.otherStack, y.otherStack);
    EXPECT_TRUE(x.snapshot == y.snapshot) << "the machines' snapshots differ";
}

TEST_F(RoundTripTest, ASnapshotRestoresAFreshMachineThatRunsOnTheSame) {
    constexpr int N = 25, M = 15;
    const std::string settings = "FastDisk=1\n[Disks]\nDriveA=disk.st\n";
    ScratchDir::Write("disk.st", std::string(80 * 2 * 9 * 512, '\xE5'));
    StartProgram("snapshot_mix", settings);
    ASSERT_EQ(g_driveA.loaded, 1);
    ASSERT_TRUE(Turns(N));
    ASSERT_GT(Long(Mailbox), 1000u) << "the program runs";
    ASSERT_TRUE(g_snapshotRegistry.SaveSlot(0));
    const std::string saved = ScratchDir::Read(g_snapshotRegistry.SlotPath(0));
    const Bytes a(saved.begin(), saved.end());
    ASSERT_TRUE(Turns(M));
    const MachineState first = Capture();
    App::Exit();

    FrameTest::RestoreProgramStart();
    StartProgram("snapshot_mix", settings);
    ASSERT_TRUE(g_snapshotRegistry.LoadSlot(0));
    EXPECT_EQ(g_driveA.loaded, 1);
    EXPECT_STREQ(DriveA, "disk.st");
    EXPECT_TRUE(SaveMachine() == a) << "saving the loaded machine gives the same bytes";
    ASSERT_TRUE(Turns(M));
    ExpectSame(first, Capture());
}

// A slot brings its own disk into drive A; when the disk in the drive cannot
// be written back first, that is told. Its changes go to a new file, which
// the message names (in the working folder, as the disk's folder takes none),
// and the slot's disk goes in; where no new file can be made, the disk and
// its setting stay.
TEST_F(RoundTripTest, ASlotKeepsInTheDriveADiskThatCannotBeWrittenBack) {
    ScratchDir::Write("b.st", std::string(80 * 9 * 512, '\xE5'));
    StartProgram("snapshot_mix", "[Disks]\nDriveA=b.st\n");
    ASSERT_TRUE(g_snapshotRegistry.SaveSlot(0));
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept in the working folder" : "no new file anywhere");
        const std::string name = kept ? "kept" : "lost";
        std::filesystem::create_directory(name + "-disks");
        const std::string a = std::filesystem::absolute(name + "-disks/a.st").string();
        ScratchDir::Write(a, std::string(80 * 9 * 512, '\0'));
        std::snprintf(DriveA, sizeof DriveA, "%s", a.c_str());
        ASSERT_TRUE(g_driveA.Insert(DriveA));
        g_driveA.image[0] = 0x5A;
        g_driveA.modified = 1;
        // The folder stops taking new files (for root too): a file takes its place.
        std::filesystem::rename(name + "-disks", name + "-moved");
        ScratchDir::Write(name + "-disks", "x");
        host.calls.clear();
        {
            std::unique_ptr<ClosedFolder> closed;
            if (!kept) {
                closed = std::make_unique<ClosedFolder>(std::filesystem::current_path().string());
                if (!closed->Closed()) {
                    std::printf("skipped \"%s\": %s\n", name.c_str(), closed->Why().c_str());
                    continue;
                }
            }
            ASSERT_TRUE(g_snapshotRegistry.LoadSlot(0));
        }
        std::vector<std::string> made;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().starts_with("a.unsaved-")) made.push_back(e.path().filename());
        ASSERT_EQ(made.size(), kept ? 1u : 0u);
        const std::string after = kept ? "The changes made to it are kept in " + std::filesystem::current_path().string() + "/" + made[0] + "."
                                       : "The disk stays in drive A with its changes.";
        EXPECT_EQ(host.calls, (std::vector<std::string>{"message Disk image not saved: The disk image " + a +
                                                        " could not be written back:\nNot a directory.\n" + after}));
        if (kept) {
            std::string ours(80 * 9 * 512, '\0');
            ours[0] = 0x5A;
            EXPECT_EQ(ScratchDir::Read(made[0]), ours);
            EXPECT_STREQ(g_driveA.path, "b.st");
            EXPECT_STREQ(DriveA, "b.st");
            std::filesystem::remove(made[0]);
        } else {
            EXPECT_STREQ(g_driveA.path, a.c_str());
            EXPECT_TRUE(g_driveA.modified);
            EXPECT_STREQ(DriveA, a.c_str());
        }
        EXPECT_EQ(ScratchDir::Read(name + "-moved/a.st"), std::string(80 * 9 * 512, '\0'));
        std::filesystem::remove(name + "-disks");
        std::filesystem::rename(name + "-moved", name + "-disks");
    }
}

// Every prefix of a snapshot that cuts a chunk, and every chunk's body cut at
// any point with its length field made to match, is refused whole: the
// running machine stays as it was. A prefix of whole chunks (and up to 3
// bytes of the next tag, too few to start a chunk) loads those chunks alone.
TEST_F(RoundTripTest, NoDamagedCopyOfASnapshotChangesTheMachine) {
    StartProgram("snapshot_mix");
    RAMSize = 0;  // a small RAM keeps the sweep short
    SetRamSize(0);
    ASSERT_TRUE(Turns(3));
    const Bytes file = SaveMachine();
    ASSERT_TRUE(Turns(1));
    const MachineState before = Capture();
    ASSERT_NE(before.snapshot, file);

    std::map<size_t, size_t> wholeChunks;  // prefix length -> chunks it holds whole
    const std::vector<ChunkSpan> spans = Chunks(file);
    for (size_t i = 0; i < spans.size(); ++i)
        for (size_t extra = 0; extra < 4; ++extra) wholeChunks[spans[i].body + spans[i].length + extra] = i + 1;
    for (size_t n = 0; n < file.size(); ++n) {
        const Bytes prefix(file.begin(), file.begin() + static_cast<long>(n));
        if (wholeChunks.count(n) == 0) {
            ASSERT_FALSE(g_snapshotRegistry.LoadWholeFromMemory(prefix, true)) << "prefix of " << n << " bytes";
            continue;
        }
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        ASSERT_TRUE(g_snapshotRegistry.LoadWholeFromMemory(prefix, false));
        const Bytes now = SaveMachine();
        const std::vector<ChunkSpan> nowSpans = Chunks(now), beforeSpans = Chunks(before.snapshot);
        ASSERT_EQ(nowSpans.size(), spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            const Bytes& from = i < wholeChunks[n] ? file : before.snapshot;
            const ChunkSpan& c = i < wholeChunks[n] ? spans[i] : beforeSpans[i];
            EXPECT_TRUE(std::equal(now.begin() + static_cast<long>(nowSpans[i].body),
                                   now.begin() + static_cast<long>(nowSpans[i].body + nowSpans[i].length),
                                   from.begin() + static_cast<long>(c.body),
                                   from.begin() + static_cast<long>(c.body + c.length)))
                << spans[i].tag;
        }
        ASSERT_TRUE(g_snapshotRegistry.LoadWholeFromMemory(before.snapshot, false));
    }
    ExpectSame(before, Capture());

    for (const ChunkSpan& c : Chunks(file)) {
        // The first 8 cuts, then 16 more spread over the body (a trial load
        // unpacks the RAM and the preview: a few ms).
        for (uint32_t cut = 1; cut <= c.length; cut += cut < 8 ? 1 : 1 + c.length / 16) {
            Bytes b = file;
            b.erase(b.begin() + static_cast<long>(c.body + c.length - cut),
                    b.begin() + static_cast<long>(c.body + c.length));
            PutU32(b, c.body - 4, c.length - cut);
            ASSERT_FALSE(g_snapshotRegistry.LoadWholeFromMemory(b, true)) << c.tag << " cut by " << cut;
        }
    }
    ExpectSame(before, Capture());
    ASSERT_TRUE(g_snapshotRegistry.LoadWholeFromMemory(file, true));
    EXPECT_EQ(SaveMachine(), file);
}

}  // namespace
}  // namespace SnapshotTest
