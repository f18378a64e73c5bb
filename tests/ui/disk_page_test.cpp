// The disk page on a fixture folder: the tree and the list with their order,
// Identify's texts, insert and eject with the drive, auto-insert and the reset
// question, and the faults it must not have (prefix matches when reopening,
// repeated list notifications, a failed insertion shown as inserted).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "floppy/floppy_drive.h"
#include "ui/main_window.h"
#include "tests/floppy/disk_fixtures.h"
#include "tests/ui/menu_fixture.h"
#include "tests/working_folder.h"
#include "ui/disk_page.h"

namespace {

using MenuTest::Box;

// Runs the disk page against real files in a temporary folder and checks its controls together
// with the global state it shares with the drive. A test points Directory at a folder before it
// builds a DiskPage, because the new page opens that folder at once. It then selects tree and list
// items and sends commands: a selection fills the details, and Insert or Eject changes g_driveA
// and DriveA. Message boxes are recorded in dialogs, which also supplies the answers.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class DiskPageTest : public MenuTest::MenuFixture {
protected:
    // Builds a folder with one file for each image format, plus entries that the page must leave
    // out: a hidden folder, a text file and a text member in the archive. Upper and lower case are
    // mixed in the names to test matching and sorting. The folder games2 begins with the whole
    // name of games, which the reopening test relies on.
    void SetUp() override {
        MenuFixture::SetUp();
        // Two sides of 80 tracks with 9 sectors of 512 bytes make 737280 bytes, shown as 720KB by
        // the page.
        const Bytes raw = RawImage(2, 80, 9);
        std::filesystem::create_directories(dir.File("games/.hidden"));
        std::filesystem::create_directories(dir.File("games/Zeta"));
        std::filesystem::create_directories(dir.File("games2/old"));
        WriteBytes(dir.File("games/b.ST"), raw);
        WriteBytes(dir.File("games/a.msa"), MakeMsa(raw, 2, 80, 9));
        WriteBytes(dir.File("games/c.dim"), MakeDim(raw, 2, 80, 9));
        WriteBytes(dir.File("games/d.fdi"), MakeFdiPlain(RawImage(2, 80, 9), 2, 80, 3));
        Bytes stx(1024, 0);
        // Copies the three letters and the terminating zero. The rest of the 1024 bytes stays
        // zero, so the page reports 1KB with 0 tracks, sectors and sides.
        std::memcpy(stx.data(), "RSY", 4);
        WriteBytes(dir.File("games/e.stx"), stx);
        // The name makes this an image for the list, but 100 bytes do not fill even one 512-byte
        // sector, so identifying and inserting it fail.
        WriteBytes(dir.File("games/bad.st"), Bytes(100, 0x41));
        WriteBytes(dir.File("games/notes.txt"), Bytes(10, 'x'));
        WriteBytes(dir.File("games/.hidden/h.st"), raw);
        WriteBytes(
            dir.File("games/Disks.ZIP"),
            MakeZip({{"sub/inner.st", raw}, {"top.MSA", MakeMsa(raw, 2, 80, 9)}, {"readme.txt", Bytes(5, 'r')}}));
        WriteBytes(dir.File("games2/old/e.st"), RawImage(1, 80, 9));
    }

    // Adds the closing slash with which the page writes folder paths in ItemPath and Directory.
    std::string Folder(const std::string& name) const { return dir.File(name) + "/"; }
    // Directory is a fixed array: snprintf cuts a longer path to fit and still ends it with a
    // zero.
    void SetDirectory(const std::string& path) { std::snprintf(Directory, sizeof Directory, "%s", path.c_str()); }
    // Turns tree indices into their texts. Parents and children in the tree are stored as indices
    // into page.Tree(), not as pointers.
    static std::vector<std::string> Texts(const DiskPage& page, const std::vector<int>& items) {
        std::vector<std::string> out;
        for (int i : items) out.push_back(page.Tree()[i].text);
        return out;
    }
    // Gives the list position of an exact, case-sensitive name, or -1 when the list does not have
    // it.
    static int IndexOf(const DiskPage& page, const std::string& name) {
        for (size_t i = 0; i < page.List().size(); ++i)
            if (page.List()[i] == name) return static_cast<int>(i);
        return -1;
    }

    TempDir dir;
};

TEST_F(DiskPageTest, TreeShowsFoldersAndArchivesAndTheListShowsImages) {
    SetDirectory(Folder("games"));
    DiskPage page;
    ASSERT_EQ(page.TopLevel().size(), 1u);
    EXPECT_EQ(page.Tree()[page.TopLevel()[0]].text, "/");
    const int games = page.SelectedTreeItem();
    ASSERT_GE(games, 0);
    EXPECT_EQ(page.ItemPath(games), Folder("games"));
    // The parent of games is the temporary folder, so its children show that opening a deep path
    // also fills the levels passed on the way.
    EXPECT_EQ(Texts(page, page.Tree()[page.Tree()[games].parent].children),
              (std::vector<std::string>{"games", "games2"}));

    // The list: images only, sorted without regard to case.
    EXPECT_EQ(page.List(), (std::vector<std::string>{"a.msa", "b.ST", "bad.st", "c.dim", "d.fdi", "e.stx"}));

    // Expanding: folders not starting with ".", and ZIP archives, sorted.
    EXPECT_TRUE(page.Expand(games));
    // The hidden folder is missing, and the image files appear in the list only. The archive
    // stands among the folders and sorts before Zeta.
    EXPECT_EQ(Texts(page, page.Tree()[games].children), (std::vector<std::string>{"Disks.ZIP", "Zeta"}));
    const int zeta = page.Tree()[games].children[1];
    // The button is offered before the folder has been looked into; only the attempt to expand
    // finds it empty and clears hasChildren.
    EXPECT_FALSE(page.Expand(zeta)) << "an empty folder loses its expand button";
    EXPECT_FALSE(page.Tree()[zeta].hasChildren);

    // An archive lists its image members as stored, folder part included.
    const int zip = page.Tree()[games].children[0];
    page.SelectTreeItem(zip);
    // An archive is treated as a folder, so its path gets a closing slash too.
    EXPECT_STREQ(Directory, (dir.File("games/Disks.ZIP") + "/").c_str());
    EXPECT_EQ(page.List(), (std::vector<std::string>{"sub/inner.st", "top.MSA"}));
}

// The name games sorts before games2 and is a prefix of it, so a walk that compared prefixes would
// turn into the wrong folder.
TEST_F(DiskPageTest, ReopeningDirectoryMatchesWholeFolderNames) {
    SetDirectory(Folder("games2/old"));
    DiskPage page;
    ASSERT_GE(page.SelectedTreeItem(), 0);
    EXPECT_EQ(page.ItemPath(page.SelectedTreeItem()), Folder("games2/old"));
    EXPECT_EQ(page.List(), (std::vector<std::string>{"e.st"}));

    // A saved folder that is gone ends the walk where it stops matching.
    SetDirectory(Folder("gam"));
    // The name gam is a prefix of both folders but equal to neither, so nothing is selected and
    // the list stays empty.
    DiskPage missing;
    EXPECT_EQ(missing.SelectedTreeItem(), -1);
    EXPECT_TRUE(missing.List().empty());
}

TEST_F(DiskPageTest, IdentifyFillsTheDetails) {
    SetDirectory(Folder("games"));
    // A raw image one sector above the 16 MB limit (sparse: nothing written).
    WriteBytes(dir.File("games/huge.st"), {});
    // The file has to exist before the page is built, or the list taken from the folder would lack
    // it.
    std::filesystem::resize_file(dir.File("games/huge.st"), 16 * 1024 * 1024 + 512);
    DiskPage page;
    // A null size or sectors entry is not checked. The other texts must match exactly.
    struct Case {
        const char* name;
        const char* size;
        const char* format;
        const char* tracks;
        const char* sectors;
        const char* sides;
        const char* writeFlush;
    };
    const Case cases[] = {
        {"b.ST", "720KB", "Standard ST Disk Image.", "80", "9", "2", "Supported"},
        {"a.msa", nullptr, "MSA Disk Image.", "80", "9", "2", "Supported"},
        {"c.dim", nullptr, "FCopy Disk Image.", "80", "9", "2", "Not supported"},
        {"d.fdi", nullptr, "FDI Image", "80", nullptr, "2", "Not supported"},  // sectors come per track
        {"e.stx", "1KB", "Pasti STX Image", "0", "0", "0", "Not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.SelectListItem(IndexOf(page, c.name));
        EXPECT_EQ(page.controls[DiskId::FileName].text, c.name);
        // The selection also stores the full path in a global, which stays empty until an image
        // has been selected.
        EXPECT_EQ(g_selectedImagePath, Folder("games") + c.name);
        if (c.size) {
            EXPECT_EQ(page.controls[DiskId::FileSize].text, c.size);
        }
        EXPECT_EQ(page.controls[DiskId::Format].text, c.format);
        EXPECT_EQ(page.controls[DiskId::Tracks].text, c.tracks);
        if (c.sectors) {
            EXPECT_EQ(page.controls[DiskId::Sectors].text, c.sectors);
        }
        EXPECT_EQ(page.controls[DiskId::Sides].text, c.sides);
        EXPECT_EQ(page.controls[DiskId::WriteFlush].text, c.writeFlush);
        // The number is left open and only the percent sign is required, since the ratio depends
        // on how well the test data packs.
        EXPECT_NE(page.controls[DiskId::Compression].text.find('%'), std::string::npos);
        EXPECT_EQ(page.controls[DiskId::Capacity].text, "") << "never filled";
    }
    EXPECT_EQ(page.controls[DiskId::Compression].text.back(), '%');

    // Not an image: the details empty, the write-flush text kept.
    page.SelectListItem(IndexOf(page, "bad.st"));
    EXPECT_EQ(page.controls[DiskId::Format].text, "Unknown image format.");
    // The details still held the values of e.stx, so empty texts prove that a failed look clears
    // them.
    for (int id : {DiskId::FileSize, DiskId::Sides, DiskId::Sectors, DiskId::Tracks, DiskId::Compression})
        EXPECT_EQ(page.controls[id].text, "") << id;
    EXPECT_EQ(page.controls[DiskId::WriteFlush].text, "Not supported");
    // Selecting an image only reads its details here; the drive stays empty without an insert.
    EXPECT_FALSE(g_driveA.loaded);

    // Too large to be an image: the page says so rather than "unknown".
    page.SelectListItem(IndexOf(page, "huge.st"));
    EXPECT_EQ(page.controls[DiskId::Format].text, "Image over 16 MB.");
    EXPECT_EQ(page.controls[DiskId::FileSize].text, "");
    EXPECT_FALSE(g_driveA.loaded);
}

// Follows one automatic insertion through both answers to the reset question. The settings and the
// open menu page are in place before the DiskPage is built, and the answer is queued before the
// selection that asks for it.
TEST_F(DiskPageTest, AutoInsertAsksToResetAndRuns) {
    SetDirectory(Folder("games"));
    AutoInsertDiskA = 1;
    AutoAskReset = 1;
    ShowMenuPage(1);
    DiskPage page;
    const Box question{"Do you want to RESET and run the ST ?", Folder("games") + "b.ST", MessageStyle::YesNo};

    dialogs.answers = {MessageAnswer::No};
    // With auto-insert on, this one call identifies the image, puts it in the drive and then asks
    // the question.
    page.SelectListItem(IndexOf(page, "b.ST"));
    EXPECT_TRUE(g_driveA.loaded);
    EXPECT_STREQ(DriveA, (Folder("games") + "b.ST").c_str());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0], question);
    EXPECT_EQ(g_runState, RunState::Menu) << "No leaves the disk in and the menu open";
    EXPECT_TRUE(page.controls[DiskId::DiskPicture].visible);
    EXPECT_FALSE(page.controls[DiskId::EmptyPicture].visible);
    EXPECT_TRUE(page.controls[DiskId::WriteProtect].enabled);
    EXPECT_EQ(page.controls[DiskId::ImageName].text, "b.ST");

    // The same item again (a repeated notification), and the image already in the drive: nothing.
    page.SelectListItem(IndexOf(page, "b.ST"));
    // The count is still 1, so the repeated selection did not ask again.
    EXPECT_EQ(dialogs.boxes.size(), 1u);

    // Another image from the archive is inserted; Yes resets cold and runs.
    DiskPage again;
    // Directory still names the games folder, so the second page opens with it selected and can
    // expand it straight away.
    ASSERT_TRUE(again.Expand(again.SelectedTreeItem()));
    again.SelectTreeItem(again.Tree()[again.SelectedTreeItem()].children[0]);  // Disks.ZIP
    dialogs.answers = {MessageAnswer::Yes};
    again.SelectListItem(IndexOf(again, "sub/inner.st"));
    EXPECT_TRUE(g_driveA.loaded);
    // The path of an archive member is the archive's path followed by the member's stored name, as
    // if the archive were a folder.
    EXPECT_STREQ(DriveA, (dir.File("games/Disks.ZIP") + "/sub/inner.st").c_str());
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(g_runState, RunState::Running);
    // Yes also closes the menu, which leaves no current page.
    EXPECT_EQ(g_currentPage, -1);
}

// A good disk goes in first, so the test shows that a failed insertion does not leave the old disk
// or its name behind.
TEST_F(DiskPageTest, FailedInsertionShowsTheEmptyDriveAndClearsDriveA) {
    SetDirectory(Folder("games"));
    DiskPage page;
    page.SelectListItem(IndexOf(page, "b.ST"));
    page.Command(DiskId::Insert);
    ASSERT_TRUE(g_driveA.loaded);
    // Selecting the bad image does not touch the disk in the drive; the Insert command that
    // follows does.
    page.SelectListItem(IndexOf(page, "bad.st"));
    page.Command(DiskId::Insert);
    EXPECT_FALSE(g_driveA.loaded);
    EXPECT_STREQ(DriveA, "");
    EXPECT_FALSE(page.controls[DiskId::DiskPicture].visible);
    EXPECT_TRUE(page.controls[DiskId::EmptyPicture].visible);
    EXPECT_FALSE(page.controls[DiskId::WriteProtect].enabled);
    EXPECT_EQ(page.controls[DiskId::ImageName].text, "");
    EXPECT_TRUE(dialogs.boxes.empty()) << "no message";
}

TEST_F(DiskPageTest, EjectWritesAModifiedImageBack) {
    SetDirectory(Folder("games"));
    DiskPage page;
    page.SelectListItem(IndexOf(page, "b.ST"));
    page.Command(DiskId::Insert);
    ASSERT_TRUE(g_driveA.loaded);
    page.Command(DiskId::WriteProtect, true);
    EXPECT_EQ(FloppyAProtected, 1);
    // Taken off again, so that the eject runs on an unprotected disk.
    page.Command(DiskId::WriteProtect, false);
    // Changes the image in memory and sets the flag by hand, as a write by the emulated machine
    // would leave them. Offset 0x1234 is 4660, which lies in sector 9 counted from 0 (4608 to
    // 5119).
    g_driveA.image[0x1234] = 0x5A;
    g_driveA.modified = 1;

    page.Command(DiskId::Eject);
    EXPECT_FALSE(g_driveA.loaded);
    EXPECT_STREQ(DriveA, "");
    EXPECT_FALSE(page.controls[DiskId::WriteProtect].enabled);
    EXPECT_FALSE(page.controls[DiskId::WriteProtect].checked);
    EXPECT_TRUE(page.controls[DiskId::EmptyPicture].visible);
    std::ifstream in(dir.File("games/b.ST"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A raw image is written back at its full length, so the size must not have changed.
    ASSERT_EQ(bytes.size(), 737280u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0x1234]), 0x5A);
}

// A modified disk that cannot be written back, when another is inserted or
// when it is ejected, and whose changes cannot be kept in a new file either
// (its folder and the working folder take none) is told in a box and stays
// in the drive and on the page.
TEST_F(DiskPageTest, ADiskThatCannotBeWrittenBackStaysInTheDrive) {
    SetDirectory(Folder("games"));
    DiskPage page;
    page.SelectListItem(IndexOf(page, "b.ST"));
    page.Command(DiskId::Insert);
    ASSERT_TRUE(g_driveA.loaded);
    const std::string inserted = DriveA;
    // Selected while the folder is still there, so the Insert below has another image to put in.
    // The disk in the drive remains b.ST.
    page.SelectListItem(IndexOf(page, "a.msa"));
    g_driveA.image[0x1234] = 0x5A;
    g_driveA.modified = 1;
    // The folder stops taking new files (for root too): a file takes its place.
    std::filesystem::rename(dir.File("games"), dir.File("moved"));
    // With a plain file named games, every path below it fails with "Not a directory", the reason
    // quoted in the box. File permissions would not stop root.
    WriteBytes(dir.File("games"), Bytes(1, 'x'));
    const Box told = {"The disk image " + inserted +
                          " could not be written back:\nNot a directory.\nThe disk stays in drive A with its changes.",
                      "Disk image not saved", MessageStyle::Warning};
    // Both commands run on the same disk. The first must leave it loaded and modified, or the
    // second would have nothing to write back.
    for (const int command : {DiskId::Insert, DiskId::Eject}) {
        SCOPED_TRACE(command == DiskId::Insert ? "insert" : "eject");
        dialogs.boxes.clear();
        {
            // The inner block limits this to the one command, so the checks run after it has
            // ended.
            const GoneWorkingFolder nowhere;
            page.Command(command);
        }
        EXPECT_EQ(dialogs.boxes, std::vector<Box>{told});
        EXPECT_TRUE(g_driveA.loaded);
        EXPECT_TRUE(g_driveA.modified);
        EXPECT_EQ(g_driveA.image[0x1234], 0x5A);
        EXPECT_EQ(DriveA, inserted);
        EXPECT_TRUE(page.controls[DiskId::DiskPicture].visible);
        EXPECT_EQ(page.controls[DiskId::ImageName].text, "b.ST");
    }
    // With the folder back, the eject writes the changes.
    std::filesystem::remove(dir.File("games"));
    // The plain file had to go first, because a folder cannot be renamed onto a file.
    std::filesystem::rename(dir.File("moved"), dir.File("games"));
    dialogs.boxes.clear();
    page.Command(DiskId::Eject);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(g_driveA.loaded);
    // The change survived both failed attempts in memory and reaches the file now.
    EXPECT_EQ(ReadFile(dir.File("games/b.ST"))[0x1234], 0x5A);
}

// A modified disk that cannot be written back (another program wrote into
// its file meanwhile), when another is inserted or when it is ejected, has
// its changes kept in a new file beside it: a box names it, and the insert
// or the eject goes on.
TEST_F(DiskPageTest, TheChangesOfADiskThatCannotBeWrittenBackAreKept) {
    SetDirectory(Folder("games"));
    DiskPage page;
    const Bytes raw = RawImage(2, 80, 9);
    for (const int command : {DiskId::Insert, DiskId::Eject}) {
        SCOPED_TRACE(command == DiskId::Insert ? "insert" : "eject");
        // Each round starts from an unchanged file, since the round before left the other
        // program's bytes in it.
        WriteBytes(dir.File("games/b.ST"), raw);
        page.SelectListItem(IndexOf(page, "b.ST"));
        page.Command(DiskId::Insert);
        ASSERT_TRUE(g_driveA.loaded);
        // Makes sure that the write-back below fails because of the changed file and not because
        // the disk was read-only from the start.
        ASSERT_TRUE(g_driveA.writable);
        const std::string inserted = DriveA;
        page.SelectListItem(IndexOf(page, "a.msa"));
        g_driveA.image[0x1234] = 0x5A;
        g_driveA.modified = 1;
        Bytes ours = raw;
        ours[0x1234] = 0x5A;
        Bytes theirs = raw;
        // The other program's change fills sector 5, bytes 2560 to 3071, and ours is at 4660. The
        // two do not overlap, so each file shows clearly whose bytes it holds.
        std::fill_n(theirs.begin() + 5 * 512, 512, 0x77);
        // Written after the insertion, so the drive has already read the older contents. The
        // length stays the same, so size alone does not give the change away.
        WriteBytes(inserted, theirs);
        dialogs.boxes.clear();
        page.Command(command);
        std::vector<std::string> made;
        // The part of the name after "b.unsaved-" is not fixed here, so the folder is searched
        // instead of testing one path.
        for (const auto& e : std::filesystem::directory_iterator(dir.File("games")))
            if (e.path().filename().string().starts_with("b.unsaved-")) made.push_back(e.path().string());
        ASSERT_EQ(made.size(), 1u);
        const std::string kept = made[0];
        // The new file keeps the extension of the original, upper case included.
        EXPECT_TRUE(kept.ends_with(".ST")) << kept;
        EXPECT_TRUE(ReadFile(kept) == ours) << "the new file holds other bytes than the run's";
        // The other program's version must be left exactly as it was.
        EXPECT_TRUE(ReadFile(inserted) == theirs);
        EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{"The disk image " + inserted +
                                                        " could not be written back:\nthe file was changed by another "
                                                        "program since it was read.\nThe changes made to it are kept "
                                                        "in " +
                                                        kept + ".",
                                                    "Disk image not saved", MessageStyle::Warning}}));
        // With the changes kept, both commands finish: Insert ends with the new disk in the drive,
        // Eject with an empty one.
        if (command == DiskId::Insert) {
            EXPECT_TRUE(g_driveA.loaded);
            EXPECT_EQ(DriveA, dir.File("games/a.msa"));
            EXPECT_EQ(page.controls[DiskId::ImageName].text, "a.msa");
        } else {
            EXPECT_FALSE(g_driveA.loaded);
            EXPECT_STREQ(DriveA, "");
            EXPECT_TRUE(page.controls[DiskId::EmptyPicture].visible);
            EXPECT_EQ(page.controls[DiskId::ImageName].text, "");
        }
        // Removed so that the next round again finds exactly one such file.
        std::filesystem::remove(kept);
    }
}

TEST_F(DiskPageTest, ChecksBoxesAndTheVersionFollowTheSettings) {
    // Set before the page is built, because its check boxes take their first state from these
    // settings.
    AutoInsertDiskA = 1;
    AutoAskReset = 0;
    DiskPage page;
    EXPECT_EQ(page.controls[DiskId::Version].text, "Ostra v1.99g");
    EXPECT_TRUE(page.controls[DiskId::AutoInsert].checked);
    EXPECT_FALSE(page.controls[DiskId::AskReset].checked);
    // The flag is the new state of the box, and the command copies it into the setting at once.
    page.Command(DiskId::AskReset, true);
    page.Command(DiskId::AutoInsert, false);
    EXPECT_EQ(AutoAskReset, 1);
    EXPECT_EQ(AutoInsertDiskA, 0);
    EXPECT_TRUE(g_selectedImagePath.empty());
    page.Command(DiskId::Insert);  // nothing selected: nothing happens
    EXPECT_FALSE(g_driveA.loaded);
}

}  // namespace
