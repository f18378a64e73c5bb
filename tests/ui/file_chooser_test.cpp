// The file chooser's model: listing and filter, entering folders, the rules
// of accepting a name, and the working folder left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/floppy/disk_fixtures.h"
#include "tests/ui/menu_fixture.h"
#include "ui/file_chooser.h"

namespace {

namespace fs = std::filesystem;

class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.File("roms/sub"));
        fs::create_directories(dir.File("roms/.hidden"));
        for (const char* f : {"roms/tos.img", "roms/B.IMG", "roms/a.avi", "roms/.secret", "roms/sub/c.img"})
            std::ofstream(dir.File(f)) << "x";
        g_menuDialogs = &dialogs;
        cwd = fs::current_path();
    }
    void TearDown() override {
        g_menuDialogs = &HostMenuDialogs();
        EXPECT_EQ(fs::current_path(), cwd) << "the working folder never changes";
    }
    FileRequest Request(const char* pattern = "*.*", bool save = false) {
        FileRequest r;
        r.pattern = pattern;
        r.save = save;
        r.mustExist = !save;
        r.folder = dir.File("roms");
        return r;
    }
    static std::vector<std::string> Names(const FileChooser& c) {
        std::vector<std::string> out;
        for (const auto& e : c.Entries()) out.push_back((e.folder ? "/" : "") + e.name);
        return out;
    }

    TempDir dir;
    MenuTest::ScriptedDialogs dialogs;
    fs::path cwd;
};

TEST_F(FileChooserTest, ListsTheParentFoldersAndMatchingFiles) {
    FileChooser all(Request());
    EXPECT_EQ(all.Folder(), dir.File("roms") + "/");
    EXPECT_EQ(Names(all), (std::vector<std::string>{"/..", "/sub", "a.avi", "B.IMG", "tos.img"}));
    FileChooser avi(Request("*.AVI"));
    EXPECT_EQ(Names(avi), (std::vector<std::string>{"/..", "/sub", "a.avi"}));

    // Entering a folder and going back up.
    EXPECT_FALSE(all.Activate(1));
    EXPECT_EQ(all.Folder(), dir.File("roms/sub") + "/");
    EXPECT_EQ(Names(all), (std::vector<std::string>{"/..", "c.img"}));
    EXPECT_FALSE(all.Activate(0));
    EXPECT_EQ(all.Folder(), dir.File("roms") + "/");
    FileChooser root(FileRequest{});
    root.OpenFolder("/");
    ASSERT_FALSE(root.Entries().empty());
    EXPECT_NE(root.Entries()[0].name, "..") << "the root has no parent";
}

TEST_F(FileChooserTest, OpeningTakesOnlyExistingFiles) {
    FileChooser c(Request());
    struct Case {
        std::string name;
        bool done;
        std::string result;
    };
    const Case cases[] = {
        {"", false, ""},
        {"missing.img", false, ""},
        {"tos.img", true, dir.File("roms/tos.img")},
        {"sub/c.img", true, dir.File("roms/sub/c.img")},
        {dir.File("roms/B.IMG"), true, dir.File("roms/B.IMG")},
        {dir.File("nowhere/x.img"), false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.name = k.name;
        EXPECT_EQ(c.Accept(), k.done);
        if (k.done) {
            EXPECT_EQ(c.Result(), k.result);
        }
        if (!k.done && !k.name.empty()) {
            EXPECT_FALSE(c.Error().empty());
        }
    }
    // A typed folder is entered.
    c.name = dir.File("roms/sub");
    EXPECT_FALSE(c.Accept());
    EXPECT_EQ(c.Folder(), dir.File("roms/sub") + "/");
    EXPECT_TRUE(c.name.empty());
    // Selecting a file fills the name field; activating it accepts it.
    c.Select(1);
    EXPECT_EQ(c.name, "c.img");
    EXPECT_TRUE(c.Activate(1));
    EXPECT_EQ(c.Result(), dir.File("roms/sub/c.img"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(FileChooserTest, SavingOverAFileAsksFirst) {
    FileChooser c(Request("*.avi", true));
    c.name = "new.avi";
    EXPECT_TRUE(c.Accept()) << "a new file needs no question";
    EXPECT_FALSE(c.Replace());
    EXPECT_TRUE(dialogs.boxes.empty());

    c.name = "a.avi";
    dialogs.answers = {MessageAnswer::No};
    EXPECT_FALSE(c.Accept());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].style, MessageStyle::YesNo);
    EXPECT_NE(dialogs.boxes[0].text.find(dir.File("roms/a.avi")), std::string::npos);
    dialogs.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(c.Accept());
    EXPECT_TRUE(c.Replace());
    EXPECT_EQ(c.Result(), dir.File("roms/a.avi"));
}

// A save chooser of one type gives a bare name that type's extension; a name
// with an extension of its own, a folder, and a chooser of every type keep
// what was typed.
TEST_F(FileChooserTest, SavingGivesABareNameTheChoosersExtension) {
    fs::create_directories(dir.File("roms/clips.d"));
    fs::create_directories(dir.File("roms/film.avi"));
    struct Case {
        const char* pattern;
        std::string name;
        std::string result;  // empty: not accepted
        std::string folder;  // the folder afterwards
    };
    const std::string roms = dir.File("roms") + "/";
    const Case cases[] = {
        {"*.avi", "movie1", roms + "movie1.avi", roms},
        {"*.avi", "movie1.AVI", roms + "movie1.AVI", roms},
        {"*.avi", "movie1.mp4", roms + "movie1.mp4", roms},
        {"*.avi", "clips.d/movie2", roms + "clips.d/movie2.avi", roms},
        {"*.avi", dir.File("movie3"), dir.File("movie3.avi"), roms},
        {"*.avi", "sub", "", roms + "sub/"},        // a folder is entered, not named sub.avi
        {"*.avi", "film", "", roms + "film.avi/"},  // so is a folder named as the file would be
        {"*.*", "movie1", roms + "movie1", roms},
        {"*", "movie1", roms + "movie1", roms},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.pattern) + " " + k.name);
        FileChooser c(Request(k.pattern, true));
        c.name = k.name;
        EXPECT_EQ(c.Accept(), !k.result.empty());
        if (!k.result.empty()) {
            EXPECT_EQ(c.Result(), k.result);
        }
        EXPECT_EQ(c.Folder(), k.folder);
    }
    EXPECT_TRUE(dialogs.boxes.empty());

    // The file that a bare name stands for is the one asked about.
    FileChooser c(Request("*.avi", true));
    c.name = "a";
    dialogs.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(c.Accept());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find(dir.File("roms/a.avi") + " already exists."), std::string::npos);
    EXPECT_TRUE(c.Replace());
    EXPECT_EQ(c.Result(), dir.File("roms/a.avi"));
}

// Opening takes the typed name as it is, even in a chooser of one type: a
// bare name is a file of its own, not the one with the type's extension.
TEST_F(FileChooserTest, OpeningAddsNoExtension) {
    std::ofstream(dir.File("roms/etos")) << "x";
    for (const char* pattern : {"*.*", "*.img"}) {
        SCOPED_TRACE(pattern);
        FileChooser c(Request(pattern));
        c.name = "etos";
        EXPECT_TRUE(c.Accept());
        EXPECT_EQ(c.Result(), dir.File("roms/etos"));
        c.name = "tos";
        EXPECT_FALSE(c.Accept()) << "tos.img exists, tos does not";
    }
}

}  // namespace
