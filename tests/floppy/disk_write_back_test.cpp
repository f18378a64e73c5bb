// ostra-headless with a test program that writes a sector of drive A: the
// disk is written back at the end, and where it cannot be (a full file
// system of the test's own) the failure is told on standard error, the exit
// code says so and the file on disk keeps its old contents, whole; the run's
// changes are in a new file in the working folder, or where that is full too,
// lost. A disk
// that does not load at the start is told too, and the machine is not run;
// one that goes in write-protected is told, and the machine runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/atomic_file.h"
#include "tests/attributes.h"
#include "tests/floppy/disk_fixtures.h"
#include "tests/full_tmpfs.h"
#include "tests/shared_folder.h"

namespace {

struct HeadlessRun {
    int exitCode;
    std::string stderrText;
};

HeadlessRun Headless(const std::string& disk, const std::string& workFolder) {
    const std::string errors = workFolder + "/stderr.txt";
    const std::string command = "cd " + workFolder + " && " + OSTRA_HEADLESS + " --rom " + OSTRA_TEST_ROM_DIR +
                                "/write_sector.img --frames 150 --disk " + disk + " >/dev/null 2>" + errors;
    const int status = std::system(command.c_str());
    const Bytes text = ReadFile(errors);
    std::filesystem::remove(errors);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(text.begin(), text.end())};
}

// A blank 360 KB disk (one side, 80 tracks of 9 sectors, read by its size).
const Bytes kBlank(80 * 9 * 512, 0);

TEST(DiskWriteBack, WrittenBackOrToldWhenTheDiskIsFull) {
    TempDir work;
    FullTmpfs disks(2 * kBlank.size() + 64 * 1024);  // room for the image and its new copy
    if (!disks.Mounted()) GTEST_SKIP() << disks.Why();
    const std::string disk = disks.File("disk.st");
    // The tool's working folder on the full disk keeps room for its settings
    // and the test's standard error, not for a copy of the disk.
    std::filesystem::create_directory(disks.File("work"));
    Bytes ours = kBlank;
    std::fill_n(ours.begin(), 512, 0xA5);
    enum Space { Room, Full, FullEverywhere };
    for (const Space space : {Room, Full, FullEverywhere}) {
        SCOPED_TRACE(space == Room ? "room" : space == Full ? "full" : "the working folder full too");
        WriteFile(disk, kBlank);
        if (space != Room) {
            ASSERT_TRUE(disks.Fill(space == FullEverywhere ? 64 * 1024 : 0));
        }
        const std::string folder = space == FullEverywhere ? disks.File("work") : work.path();
        const HeadlessRun run = Headless(disk, folder);
        const Bytes after = ReadFile(disk);
        if (space == Room) {
            // The program's sector is in the file: the write-back works.
            EXPECT_EQ(run.exitCode, 0) << run.stderrText;
            EXPECT_EQ(run.stderrText, "");
            EXPECT_TRUE(after == ours);
            continue;
        }
        std::vector<std::string> made;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().starts_with("disk")) made.push_back(e.path().filename());
        EXPECT_EQ(run.exitCode, 1);
        std::string end = "The changes made to it are lost; the file keeps its old contents.";
        if (space == Full) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_TRUE(made[0].starts_with("disk.unsaved-") && made[0].ends_with(".st")) << made[0];
            EXPECT_TRUE(ReadFile(work.File(made[0])) == ours) << "the new file holds other bytes than the run's";
            end = "The changes made to it are kept in " + work.File(made[0]) + ".";
            std::filesystem::remove(work.File(made[0]));
        } else {
            EXPECT_EQ(made, std::vector<std::string>{}) << "the working folder kept a file";
        }
        EXPECT_EQ(run.stderrText, "Disk image not saved: The disk image " + disk +
                                      " could not be written back:\nNo space left on device.\n" + end + "\n");
        EXPECT_TRUE(after == kBlank) << "the old image, byte for byte";
        // No temporary file left beside it.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(disks.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"disk.st", "fill", "work"}));
        std::filesystem::remove(disks.File("fill"));
    }
}

// A disk whose file is marked read-only goes in write-protected, for root
// too: the start says so on standard error, the program's sector write
// changes nothing, and the run ends well with the file as it was.
TEST(DiskWriteBack, AWriteProtectedDiskIsToldAtTheStart) {
    TempDir work;
    const std::string disk = work.File("disk.st");
    WriteFile(disk, kBlank);
    ASSERT_EQ(::chmod(disk.c_str(), 0444), 0);
    const HeadlessRun run = Headless(disk, work.path());
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText, "ostra-headless: drive A: " + disk + " is write-protected: it is marked read-only\n");
    EXPECT_TRUE(ReadFile(disk) == kBlank);
}

// A disk whose name is another user's link in a shared folder (sticky,
// writable for all) to a file of this user's is not read, with the reason:
// the machine is not run, and neither the link nor the file it leads to
// changes. The user's own link there is read and written through as before.
TEST(DiskWriteBack, ADiskThroughAnotherUsersLinkInASharedFolderIsNotRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root; run the tests as root";
    for (const uid_t linkOwner : {SharedFolder::Stranger, uid_t(0)}) {
        SCOPED_TRACE("the link of uid " + std::to_string(linkOwner));
        TempDir work;
        WriteFile(work.File("disk.st"), kBlank);
        ASSERT_TRUE(SharedFolder::Make(work.File("shared"), 0));
        const std::string link = work.File("shared/disk.st");
        ASSERT_TRUE(SharedFolder::Plant(link, work.File("disk.st"), linkOwner));
        const HeadlessRun run = Headless(link, work.path());
        const bool refused = linkOwner == SharedFolder::Stranger;
        EXPECT_EQ(run.exitCode, refused ? 1 : 0) << run.stderrText;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), work.File("disk.st"));
        if (refused) {
            EXPECT_EQ(run.stderrText, "Drive A: Unable to insert " + link +
                                          " in drive A:\nUnable to open the disk image file: " +
                                          SharedFolder::TheirLinkText(linkOwner) +
                                          ".\nostra-headless: the machine is not run: " + link + " did not load\n");
            EXPECT_TRUE(ReadFile(work.File("disk.st")) == kBlank);
        } else {
            EXPECT_EQ(run.stderrText, "");
            EXPECT_EQ(ReadFile(work.File("disk.st"))[0], 0xA5);
        }
        const std::vector<std::string> names = work.List();
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("disk"); }),
                  1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.File("shared")), {}), 1);
    }
}

// A disk written back keeps its access list (one that names a user, whose
// mask the group bits hold) and its other extended attributes, byte for byte.
TEST(DiskWriteBack, AWrittenBackDiskKeepsItsAccessListAndAttributes) {
    TempDir work;
    const std::string disk = work.File("disk.st");
    WriteFile(disk, kBlank);
    ASSERT_EQ(::chmod(disk.c_str(), 0664), 0);
    if (!Attributes::Set(disk, Attributes::AccessList, Attributes::NamedUserList()))
        GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
    ASSERT_TRUE(Attributes::Set(disk, "user.label", "GAME DISK 1"));
    const auto before = Attributes::Of(disk);
    ASSERT_EQ(before.size(), 2u);
    const Bytes next(kBlank.size(), 0xE5);
    errno = 0;
    ASSERT_TRUE(AtomicFile::Write(disk, next.data(), next.size())) << std::strerror(errno);
    EXPECT_TRUE(ReadFile(disk) == next);
    EXPECT_EQ(Attributes::Of(disk), before);
    EXPECT_EQ(work.List(), std::vector<std::string>{"disk.st"});
}

// With the reason: a missing file, a folder, an image above the 16 MB limit
// (a sparse file, so the test stays cheap).
TEST(DiskWriteBack, AStartUpDiskThatDoesNotLoadIsTold) {
    TempDir work;
    std::filesystem::create_directory(work.File("folder.st"));
    WriteFile(work.File("big.st"), {});
    std::filesystem::resize_file(work.File("big.st"), 16 * 1024 * 1024 + 512);
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"usb/mygame.st", "Unable to open the disk image file: No such file or directory"},
        {"folder.st", "Unable to open the disk image file: Not a regular file"},
        {"big.st", "Disk image is too large: the limit is 16 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string disk = work.File(c.file);
        const HeadlessRun run = Headless(disk, work.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.stderrText, "Drive A: Unable to insert " + disk + " in drive A:\n" + c.why +
                                      ".\nostra-headless: the machine is not run: " + disk + " did not load\n");
    }
}

}  // namespace
