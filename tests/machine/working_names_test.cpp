// The program's own names in its working folder when others may write that
// folder. Where anyone may (a /tmp, sticky or not), another user's settings,
// default TOS image, default disk, snapshot folder and screenshot folder are
// named on standard error and not used, and the run goes on as if they were
// not there; so is his disk that the settings put in drive A (the box says
// why), and his default disk when the disk they name is missing. The same
// files of this user's or root's are used. In a group's
// project folder a member's settings are used and written as ever. No write
// at the exit goes through another user's link there or in another user's
// own folder, while this user's link and a user's link to a file of his own
// are followed; nor through another user's link on the way to the file, in
// the middle of the name this user's own link gives.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "files/links.h"
#include "tests/files/folder_checks.h"
#include "tests/machine/frame_fixture.h"
#include "tests/shared_folder.h"
#include "tests/standard_error.h"
#include "tests/unprivileged.h"

namespace FrameTest {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kStranger = SharedFolder::Stranger;
constexpr uid_t kMember = Unprivileged::Uid;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Give(const std::string& path, uid_t owner, gid_t group) { return ::lchown(path.c_str(), owner, group) == 0; }

// A whole machine as the exit saves it, made by a run of this program.
std::string DefaultSnapshotBytes(RecordingHost& host) {
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")));
    std::string line;
    if (App::Startup(&host, line.data()).has_value()) return {};
    g_screenshot.Capture();
    App::Exit();
    const std::string bytes = ReadFile(DefaultSnapshotPath);
    fs::remove_all("MemoryShot");
    fs::remove("Ostra.ini");
    RestoreProgramStart();
    return bytes;
}

class WorkingNamesTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (!Unprivileged::Root()) GTEST_SKIP() << "other users' files need root; run the tests as root";
    }
};

// One of the program's names, put there by `owner` before the start.
struct TakenName {
    const char* name;
    // Puts the file or folder there, owned by owner.
    std::function<bool(uid_t owner, const std::string& snapshot)> arrange;
    // Whether the start (and `during`, after it) took it as the user's own.
    std::function<bool()> used;
    // What the run does with it before the exit (a screenshot, a capture).
    std::function<void()> during;
    // The part of the name that the line names ("" for the name itself).
    const char* folder;
    // The files whose bytes the exit must leave as they were, where they are another user's.
    std::vector<std::string> kept;
    // How the start comes to the name: empty where it is one of the
    // program's own, else the setting that leads to it.
    std::string setting = {};
    // The box the start shows (on this host, a line of standard error)
    // where the name is another user's; empty for none.
    std::string box = {};
};

TEST_F(WorkingNamesTest, AnotherUsersNamesWhereAnyoneMayWriteAreNotUsed) {
    const std::string snapshot = DefaultSnapshotBytes(host);
    ASSERT_FALSE(snapshot.empty());
    const std::string settings = SettingsText(RomPath("blank_count")) + "[Disks]\nFloppyAProtected=1\n";
    // A blank disk at `disk`, and settings that name `driveA` (none where null).
    auto blankDisk = [&settings](const std::string& disk, const char* driveA) {
        return [&settings, disk, driveA](uid_t owner, const std::string&) {
            if (driveA != nullptr) ScratchDir::Write("Ostra.ini", settings + "DriveA=" + driveA + "\n");
            ScratchDir::Write(disk, std::string(737280, '\0'));
            return ::chmod(disk.c_str(), 0666) == 0 && Give(disk, owner, owner);
        };
    };
    const TakenName names[] = {
        {"./Ostra.ini",
         [&](uid_t owner, const std::string&) {
             ScratchDir::Write("Ostra.ini", settings);
             return ::chmod("Ostra.ini", 0666) == 0 && Give("Ostra.ini", owner, owner);
         },
         [] { return FloppyAProtected == 1 && g_tosLoaded == 1; }, {}, "", {"Ostra.ini"}},
        {"OstraDefault.ROM",
         [](uid_t owner, const std::string&) {
             fs::copy_file(RomPath("blank_count"), "OstraDefault.ROM");
             return Give("OstraDefault.ROM", owner, owner);
         },
         [] { return g_tosLoaded == 1; }, {}, "", {"OstraDefault.ROM"}},
        {"OstraDefault.ST", blankDisk("OstraDefault.ST", nullptr), [] { return g_driveA.loaded != 0; }, {}, "",
         {"OstraDefault.ST"}},
        // The disk the settings name, the default disk that the start tries
        // when the named one is missing, and the default disk named.
        {"disk.st", blankDisk("disk.st", "disk.st"), [] { return g_driveA.loaded != 0; }, {}, "", {"disk.st"},
         "DriveA=disk.st",
         "Drive A: Unable to insert disk.st in drive A:\n" + SharedFolder::NotOwnText(kStranger) + ".\n"},
        {"OstraDefault.ST", blankDisk("OstraDefault.ST", "missing.st"), [] { return g_driveA.loaded != 0; }, {}, "",
         {"OstraDefault.ST"}, "DriveA=missing.st"},
        {"OstraDefault.ST", blankDisk("OstraDefault.ST", "OstraDefault.ST"), [] { return g_driveA.loaded != 0; }, {},
         "", {"OstraDefault.ST"}, "DriveA=OstraDefault.ST"},
        {DefaultSnapshotPath,
         [](uid_t owner, const std::string& bytes) {
             fs::create_directory("MemoryShot");
             ScratchDir::Write(DefaultSnapshotPath, bytes);
             return ::chmod("MemoryShot", 0777) == 0 && ::chmod(DefaultSnapshotPath, 0666) == 0 &&
                    Give("MemoryShot", owner, owner) && Give(DefaultSnapshotPath, owner, owner);
         },
         [] { return g_menuPage == MenuPageSnapshot; }, [] { g_screenshot.Capture(); }, "MemoryShot",
         {DefaultSnapshotPath}},
        {"shot",
         [](uid_t owner, const std::string&) {
             fs::create_directory("shot");
             return ::chmod("shot", 0777) == 0 && Give("shot", owner, owner);
         },
         [] { return !fs::is_empty("shot"); },
         [] {
             g_screenshot.Capture();
             g_screenshot.Save(nullptr, false);
         },
         "", {}},
    };
    for (const mode_t mode : {mode_t(01777), mode_t(0777)}) {
        for (const TakenName& n : names) {
            for (const uid_t owner : {kStranger, uid_t(0)}) {
                const bool theirs = owner != 0;
                SCOPED_TRACE(std::string(n.name) + (theirs ? " of another user" : " of root's") +
                             (mode == 01777 ? " in a sticky folder" : " in a folder") + " anyone may write" +
                             (n.setting.empty() ? "" : ", the settings saying " + n.setting));
                RestoreProgramStart();
                g_tosLoaded = 0;
                ScratchDir here;
                ASSERT_EQ(::chmod(".", mode), 0);
                ASSERT_TRUE(n.arrange(owner, snapshot));
                std::map<std::string, std::string> before;
                for (const std::string& f : n.kept) before[f] = ReadFile(f);
                bool used = false;
                const std::string told = StandardErrorOf([&] {
                    std::string line;
                    if (App::Startup(&host, line.data()).has_value()) return;
                    if (n.during) n.during();
                    used = n.used();
                    App::Exit();
                });
                EXPECT_EQ(used, !theirs) << told;
                const std::string line = ProgramSays(
                    std::string(n.name) + " is not used: " + SharedFolder::NotOwnText(owner, n.folder) + "\n");
                EXPECT_EQ(told.find(line) != std::string::npos, theirs) << told;
                if (!n.box.empty()) {
                    EXPECT_EQ(told.find(n.box) != std::string::npos, theirs) << told;
                }
                if (theirs) {
                    for (const std::string& f : n.kept) {
                        EXPECT_EQ(ReadFile(f), before[f]) << f << " was written";
                    }
                }
                if (theirs && std::string(n.name) == "shot") {
                    EXPECT_TRUE(fs::is_empty("shot"));
                }
            }
        }
    }
}

// A folder that only a group may write: a member's settings are the
// project's, read and written as ever.
TEST_F(WorkingNamesTest, AMembersSettingsInAGroupsFolderAreUsed) {
    ASSERT_EQ(::chown(".", 0, SharedFolder::Group), 0);
    ASSERT_EQ(::chmod(".", 02775), 0);
    ScratchDir::Write("Ostra.ini", SettingsText(RomPath("blank_count")) + "[Disks]\nFloppyAProtected=1\n");
    ASSERT_EQ(::chmod("Ostra.ini", 0664), 0);
    ASSERT_TRUE(Give("Ostra.ini", kMember, SharedFolder::Group));
    const std::string told = StandardErrorOf([&] {
        ASSERT_FALSE(Start("").has_value());
        EXPECT_EQ(FloppyAProtected, 1);
        EXPECT_EQ(g_tosLoaded, 1);
        App::Exit();
    });
    EXPECT_EQ(told.find("is not used"), std::string::npos) << told;
    const std::string saved = ReadFile("Ostra.ini");
    EXPECT_NE(saved.find("FloppyAProtected=1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("bDACSound="), std::string::npos) << "the exit did not write the settings:\n" << saved;
}

// The settings and the default snapshot written at the exit, at names where
// a link leads elsewhere: another user's link to a file of root's, in a
// group's folder and in that user's own folder inside one anyone may write,
// is neither read nor written through, and the start and the exit say why;
// root's own link, and a user's link to a file of his own, are.
TEST_F(WorkingNamesTest, NoWriteAtTheExitFollowsAnotherUsersLink) {
    const std::string snapshot = DefaultSnapshotBytes(host);
    ASSERT_FALSE(snapshot.empty());
    const std::string settings = SettingsText(RomPath("blank_count"));
    struct Row {
        const char* what;
        bool groups;     // a group's folder, else the member's own inside a sticky one
        uid_t link;      // the links' owner
        uid_t victim;    // the owner of the files they lead to
        bool followed;
    };
    const Row rows[] = {
        {"a member's links in a group's folder", true, kMember, 0, false},
        {"his links in his own folder inside one anyone may write", false, kMember, 0, false},
        {"root's own links in a group's folder", true, 0, 0, true},
        {"a member's links to files of his own in a group's folder", true, kMember, kMember, true},
        {"his links to files of his own in his own folder", false, kMember, kMember, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RestoreProgramStart();
        ScratchDir here;
        std::string work = ".";
        if (r.groups) {
            ASSERT_EQ(::chown(".", 0, SharedFolder::Group), 0);
            ASSERT_EQ(::chmod(".", 02775), 0);
        } else {
            ASSERT_EQ(::chmod(".", 01777), 0);
            ASSERT_EQ(::mkdir("his", 0755), 0);
            ASSERT_TRUE(Give("his", kMember, kMember));
            work = "his";
        }
        ScratchDir::Write("victim.ini", settings);
        ScratchDir::Write("victim.Ostra", "root's own file\n");
        for (const char* v : {"victim.ini", "victim.Ostra"}) {
            ASSERT_EQ(::chmod(v, r.victim == 0 ? 0600 : 0666), 0);
            ASSERT_TRUE(Give(v, r.victim, r.victim));
        }
        const std::string folder = work + "/MemoryShot";
        ASSERT_EQ(::mkdir(folder.c_str(), 02775), 0);
        ASSERT_TRUE(Give(folder, r.link, SharedFolder::Group));
        ASSERT_TRUE(SharedFolder::Plant(work + "/Ostra.ini", here.Path() + "/victim.ini", r.link));
        ASSERT_TRUE(SharedFolder::Plant(work + "/" + DefaultSnapshotPath, here.Path() + "/victim.Ostra", r.link));
        const std::string beforeSettings = ReadFile("victim.ini"), beforeSnapshot = ReadFile("victim.Ostra");
        const std::string told = StandardErrorOf([&] {
            const fs::path back = fs::current_path();
            fs::current_path(work);
            std::string line;
            if (!App::Startup(&host, line.data()).has_value()) {
                g_screenshot.Capture();
                App::Exit();
            }
            fs::current_path(back);
        });
        EXPECT_TRUE(fs::is_symlink(work + "/Ostra.ini"));
        EXPECT_TRUE(fs::is_symlink(work + "/" + DefaultSnapshotPath));
        if (r.followed) {
            EXPECT_NE(ReadFile("victim.ini"), beforeSettings) << "the settings did not reach the link's file\n"
                                                              << told;
            EXPECT_NE(ReadFile("victim.Ostra"), beforeSnapshot) << "the snapshot did not reach the link's file\n"
                                                                << told;
            EXPECT_EQ(told.find("cannot write"), std::string::npos) << told;
        } else {
            EXPECT_EQ(ReadFile("victim.ini"), beforeSettings);
            EXPECT_EQ(ReadFile("victim.Ostra"), beforeSnapshot);
            const std::string refused = SharedFolder::TheirLinkText(r.link);
            EXPECT_NE(told.find(ProgramSays("cannot read ./Ostra.ini: " + refused + "; it is left as it is")),
                      std::string::npos)
                << told;
            EXPECT_NE(told.find(ProgramSays(std::string("cannot write ") + DefaultSnapshotPath + ": " + refused)),
                      std::string::npos)
                << told;
        }
    }
}

// The settings read at the start and written at the exit through this
// user's own link at Ostra.ini that says SHARED/x/Ostra.ini, SHARED a folder
// anyone may write (sticky, as /tmp) and x another user's link there to this
// user's private folder: the file there, his own, keeps its bytes, inode,
// owner and mode, nothing new is left in his folder or the shared one, and
// the run says why, naming the link and its owner. For root and for an
// ordinary user.
TEST_F(WorkingNamesTest, NoWriteAtTheExitGoesThroughAnotherUsersLinkOnTheWay) {
    if (const std::string why = Unprivileged::CannotReach(); !why.empty()) GTEST_SKIP() << why;
    const std::string settings = SettingsText(RomPath("blank_count"));
    for (const uid_t victim : {uid_t(0), Unprivileged::Uid}) {
        SCOPED_TRACE(victim == 0 ? "root" : "an ordinary user");
        RestoreProgramStart();
        ScratchDir here;
        ASSERT_EQ(::chmod(".", 0755), 0);
        Unprivileged::LetIn();
        const std::string home = here.Path() + "/home", mine = here.Path() + "/private",
                          shared = here.Path() + "/shared", secret = mine + "/Ostra.ini";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
        ScratchDir::Write(secret, settings);
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        for (const std::string& path : {home, mine, secret}) ASSERT_TRUE(Give(path, victim, victim));
        ASSERT_TRUE(SharedFolder::Make(shared, 0));
        ASSERT_TRUE(SharedFolder::Plant(shared + "/x", mine, kStranger));
        ASSERT_TRUE(SharedFolder::Plant(home + "/Ostra.ini", shared + "/x/Ostra.ini", victim));
        struct stat before {};
        ASSERT_EQ(::lstat(secret.c_str(), &before), 0);

        const std::string told = Unprivileged::InChild(
            [victim] { return victim == 0 ? std::string() : Unprivileged::Drop(); },
            [&] {
                ::setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
                if (::chdir(home.c_str()) != 0) return std::string("cannot enter the working folder");
                std::string why;
                const std::string text = StandardErrorOf([&why, this] {
                    std::string line;
                    if (App::Startup(&host, line.data()).has_value())
                        why = "the start failed";
                    else
                        App::Exit();
                });
                return why.empty() ? text : why;
            });
        // The link is refused at the read of the settings at the start, and
        // the exit leaves them alone.
        const std::string line = ProgramSays("cannot read ./Ostra.ini: " +
                                             SharedFolder::ThroughTheirLinkText(shared + "/x", kStranger) +
                                             "; it is left as it is\n");
        EXPECT_NE(told.find(line), std::string::npos) << told;
        EXPECT_EQ(told.find("cannot write"), std::string::npos) << told;
        struct stat now {};
        ASSERT_EQ(::lstat(secret.c_str(), &now), 0);
        EXPECT_EQ(ReadFile(secret), settings) << "the victim's settings were written";
        EXPECT_EQ(now.st_ino, before.st_ino) << "the victim's settings were replaced";
        EXPECT_EQ(now.st_uid, before.st_uid);
        EXPECT_EQ(now.st_gid, before.st_gid);
        EXPECT_EQ(now.st_mode, before.st_mode);
        EXPECT_EQ(Entries(mine), std::vector<std::string>{"Ostra.ini"});
        EXPECT_EQ(Entries(shared), std::vector<std::string>{"x"});
        EXPECT_EQ(fs::read_symlink(shared + "/x"), mine);
        EXPECT_EQ(fs::read_symlink(home + "/Ostra.ini"), shared + "/x/Ostra.ini");
    }
}

}  // namespace
}  // namespace FrameTest
