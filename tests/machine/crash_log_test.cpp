// The crash log's exact bytes, and where it is not written: through another
// user's link in a shared folder, into a FIFO, or into a folder that is not
// there; an old log of another owner keeps its owner and mode.
#include "machine/crash_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "files/links.h"
#include "files/write_way.h"
#include "tests/machine/frame_fixture.h"
#include "tests/shared_folder.h"
#include "tests/standard_error.h"
#include "tests/unprivileged.h"

namespace FrameTest {
namespace {

// Checks WriteCrashLog on an allocated emulated memory block, since the log reads the long at
// 0x466 as well as the registers. The first test sets known processor and memory values and
// compares the whole file byte for byte. The second writes a reference log, then walks a table of
// cases: each prepares a path, has a child process write the log there, and compares both standard
// error and the resulting files with what the case expects. The reference serves as the expected
// content wherever the log should get through.
class CrashLogTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A failed allocation is fatal here, so the test body is skipped and never stores through
        // g_ramBase without a block behind it; TearDown still runs.
        ASSERT_TRUE(AllocateEmulatedMemory());
        BuildRegionLists();
    }
    // Undoes SetUp in reverse: the memory goes first, while the base fixture is still up.
    void TearDown() override {
        FreeEmulatedMemory();
        FrameFixture::TearDown();
    }
};

TEST_F(CrashLogTest, TwelveLinesWithCrLf) {
    g_cpu.pc = 0x00FC0031;
    g_cpu.sr = 0x2714;
    // Each register gets its own value, so a swapped column or row shows in the comparison. For n
    // = 3, D3 is 0x300000AB and A3 is 0xFFFFFF03.
    for (int n = 0; n < 8; ++n) {
        g_cpu.d[n] = 0x10000000u * static_cast<uint32_t>(n) + 0xAB;
        g_cpu.a[n] = 0xFFFFFF00u + static_cast<uint32_t>(n);
    }
    g_cpu.otherStackPointer = 0x00007FFE;
    // A negative count shows that the log prints the raw 32-bit pattern: -12 becomes fffffff4.
    g_cpu.odometer = -12;
    // 0x466 holds the upper word of the long, 0x468 the lower one.
    SetStByte(g_ramBase, 0x466, 0x12);
    // Together the four bytes read, high byte first, as the long 0x12345678 in the last line.
    SetStByte(g_ramBase, 0x467, 0x34);
    SetStByte(g_ramBase, 0x468, 0x56);
    SetStByte(g_ramBase, 0x469, 0x78);
    // The log must replace what is there: the comparison below is of the entire file, so old text
    // left before or after the new lines would fail it.
    ScratchDir::Write(CrashLogPath, "an older log that is longer than the new one will be ...........");
    WriteCrashLog(CrashLogPath);
    const std::string expected =
        "PC: $00fc0031  SR: $2714\r\n"
        "D0: $000000ab  A0: $ffffff00\r\n"
        "D1: $100000ab  A1: $ffffff01\r\n"
        "D2: $200000ab  A2: $ffffff02\r\n"
        "D3: $300000ab  A3: $ffffff03\r\n"
        "D4: $400000ab  A4: $ffffff04\r\n"
        "D5: $500000ab  A5: $ffffff05\r\n"
        "D6: $600000ab  A6: $ffffff06\r\n"
        "D7: $700000ab  A7: $ffffff07\r\n"
        "ASP: $00007ffe\r\n"
        "Odometer: $fffffff4\r\n"
        "$466 = $12345678\r\n";
    EXPECT_EQ(ScratchDir::Read(CrashLogPath), expected);
}

// Each case makes what is at the log's name, writes the log there in a child
// (a write that waits on a FIFO fails the case instead of hanging), and
// checks what is there afterwards and what standard error said.
TEST_F(CrashLogTest, TheLogIsWrittenOnlyWhereItMayBe) {
    namespace fs = std::filesystem;
    const std::string secret = "root's own file\n";
    // Uses lstat so that a link is examined itself and not its target. When the call fails the
    // mode is 0, which is neither a regular file nor a FIFO, so the type checks below fail as they
    // should.
    auto stat = [](const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
        return st;
    };
    // Nothing changes the emulated state after this, so a log written by a later case has these
    // same bytes. The line count guards against comparing with an empty or partial reference.
    WriteCrashLog("reference.txt");
    const std::string log = ScratchDir::Read("reference.txt");
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 12);
    // The lambdas capture the locals above by reference and run only inside this test. Each case
    // that builds a folder uses its own name, so leftovers of one cannot upset the next;
    // victim.txt is shared but rewritten before use.
    const struct Case {
        const char* name;
        bool needsRoot;
        std::string path;
        std::function<bool()> make;          // false when what the case needs could not be made
        std::string told;                    // the line on standard error, or empty for none
        std::function<std::string()> check;  // what is wrong afterwards, or empty
    } cases[] = {
        {"another user's link in a folder anyone may write", true, "shared/crashLog.txt",
         [&] {
             ScratchDir::Write("victim.txt", secret);
             // The link's target is made absolute because a relative one would be resolved from
             // the folder holding the link, not from the working directory.
             return ::chmod("victim.txt", 0600) == 0 && SharedFolder::Make("shared", 0) &&
                    SharedFolder::Plant("shared/crashLog.txt", fs::absolute("victim.txt").string(),
                                        SharedFolder::Stranger);
         },
         ProgramSays("shared/crashLog.txt is not used: " + SharedFolder::NotOwnText(SharedFolder::Stranger) + "\n"),
         [&]() -> std::string {
             if (ScratchDir::Read("victim.txt") != secret) return "the link's target was written";
             if (!fs::is_symlink("shared/crashLog.txt") ||
                 fs::read_symlink("shared/crashLog.txt") != fs::absolute("victim.txt") ||
                 stat("shared/crashLog.txt").st_uid != SharedFolder::Stranger)
                 return "the link was changed";
             // The link must be the only entry; a temporary file left by an abandoned write would
             // make the count 2.
             if (std::distance(fs::directory_iterator("shared"), fs::directory_iterator()) != 1)
                 return "a file was left beside the link";
             return {};
         }},
        {"another user's file in a folder anyone may write", true, "open/crashLog.txt",
         [&] {
             if (!SharedFolder::Make("open", 0)) return false;
             ScratchDir::Write("open/crashLog.txt", secret);
             // Mode 0666 would let anyone write, so the refusal expected here rests on the file's
             // owner and not on its permissions.
             return ::chmod("open/crashLog.txt", 0666) == 0 &&
                    ::chown("open/crashLog.txt", SharedFolder::Stranger, SharedFolder::Stranger) == 0;
         },
         ProgramSays("open/crashLog.txt is not used: " + SharedFolder::NotOwnText(SharedFolder::Stranger) + "\n"),
         [&]() -> std::string { return ScratchDir::Read("open/crashLog.txt") == secret ? "" : "his file was written"; }},
        {"a member's link in a group's folder", true, "group/crashLog.txt",
         [&] {
             ScratchDir::Write("victim.txt", secret);
             return ::chmod("victim.txt", 0600) == 0 && SharedFolder::MakeForGroup("group", 0) &&
                    SharedFolder::Plant("group/crashLog.txt", fs::absolute("victim.txt").string(), Unprivileged::Uid);
         },
         ProgramSays("cannot write group/crashLog.txt: " + SharedFolder::TheirLinkText(Unprivileged::Uid) + "\n"),
         [&]() -> std::string {
             if (ScratchDir::Read("victim.txt") != secret) return "the link's target was written";
             if (!fs::is_symlink("group/crashLog.txt")) return "the link was changed";
             if (std::distance(fs::directory_iterator("group"), fs::directory_iterator()) != 1)
                 return "a file was left beside the link";
             return {};
         }},
        {"a member's link to a file of his own in a group's folder", true, "team/crashLog.txt",
         [&] {
             ScratchDir::Write("his.txt", "his own\n");
             // Unlike the previous case, link and target belong to the same user, so the log is
             // expected to go through the link, silently, and leave the link in place.
             return ::chown("his.txt", Unprivileged::Uid, Unprivileged::Gid) == 0 &&
                    SharedFolder::MakeForGroup("team", 0) &&
                    SharedFolder::Plant("team/crashLog.txt", fs::absolute("his.txt").string(), Unprivileged::Uid);
         },
         "",
         [&]() -> std::string {
             if (ScratchDir::Read("his.txt") != log) return "the log did not reach his file";
             return fs::is_symlink("team/crashLog.txt") ? "" : "the link was replaced";
         }},
        {"a FIFO", false, "log.fifo", [] { return ::mkfifo("log.fifo", 0666) == 0; },
         ProgramSays(std::string("cannot write log.fifo: ") + AtomicFile::NotRegularText + "\n"),
         [&]() -> std::string { return S_ISFIFO(stat("log.fifo").st_mode) ? "" : "the FIFO is gone"; }},
        {"an old log of another owner, mode 0640", true, CrashLogPath,
         [] {
             ScratchDir::Write(CrashLogPath, "an old log\n");
             return ::chown(CrashLogPath, Unprivileged::Uid, Unprivileged::Gid) == 0 &&
                    ::chmod(CrashLogPath, 0640) == 0;
         },
         "",
         [&]() -> std::string {
             const struct stat st = stat(CrashLogPath);
             // The mask 07777 drops the file type bits, leaving the permissions with the set-id
             // and sticky bits to compare with 0640.
             if (!S_ISREG(st.st_mode) || st.st_uid != Unprivileged::Uid || st.st_gid != Unprivileged::Gid ||
                 (st.st_mode & 07777) != 0640) {
                 // The longest text, two ten-digit ids and a four-digit mode, takes 41 characters
                 // and the NUL, so 64 bytes are enough.
                 char now[64];
                 std::snprintf(now, sizeof now, "uid %u, gid %u, mode %o", unsigned(st.st_uid), unsigned(st.st_gid),
                               unsigned(st.st_mode & 07777));
                 return std::string("the log lost its owner or mode: ") + now;
             }
             return ScratchDir::Read(CrashLogPath) == log ? "" : "the log was not written";
         }},
        {"a folder that is not there", false, "no-such-folder/crashLog.txt", [] { return true; },
         ProgramSays("cannot write no-such-folder/crashLog.txt: No such file or directory\n"),
         [] { return ScratchDir::Exists("no-such-folder") ? "the folder was made" : ""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skips just this case: GTEST_SKIP would return from the test and lose the cases after it
        // that need no root.
        if (c.needsRoot && !Unprivileged::Root()) {
            std::printf("skipped: %s: other users' files need root; run the tests as root\n", c.name);
            continue;
        }
        // Preparation runs in the parent, before the child starts. The errno text helps when a
        // system call was what failed.
        ASSERT_TRUE(c.make()) << std::strerror(errno);
        // The verdict returns as text, empty for success, because a failed EXPECT inside a child
        // process would not be counted in the parent.
        const std::string result = Unprivileged::InChild(
            [] { return std::string(); },
            [&] {
                const std::string told = StandardErrorOf([&] { WriteCrashLog(c.path.c_str()); });
                // The message is compared first, so when it is wrong the state of the files is not
                // reported.
                if (told != c.told) return "standard error said '" + told + "', not '" + c.told + "'";
                return c.check();
            },
            10);
        EXPECT_EQ(result, "");
    }
}

}  // namespace
}  // namespace FrameTest
