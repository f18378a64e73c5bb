// Names swapped under a write by another program (the swap_at_open library
// does it, loaded with LD_PRELOAD by ctest), each just before the step of
// the write that would meet it:
//   - a write into the file itself whose name is swapped for another file,
//     or for a link, just as the file is opened to be written into: nothing
//     is written through the name, the write says the file changed, and
//     every file keeps its bytes: the one swapped in, the one a link leads
//     to, and the file itself, moved aside. The writer is a group member
//     writing back another member's file in the group's folder, which no new
//     file of the writer's could replace;
//   - a file put at the random name a new file of the write is about to be
//     made at: it is left as it was, and the new file takes another name;
//   - another user's file at a link of his, exchanged for a second name of
//     the writer's file at the open that reads it and at the one that
//     writes it, and back for the look that judges it: the writer's file is
//     not written into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_file.h"
#include "tests/config/scratch_dir.h"
#include "tests/files/folder_checks.h"
#include "tests/shared_folder.h"
#include "tests/test_dir.h"
#include "tests/unprivileged.h"

namespace {

namespace fs = std::filesystem;

constexpr gid_t kGroup = SharedFolder::Group;  // the group the folder and the file are shared in

std::string BecomeGroupMember() { return Unprivileged::DropInto(kGroup); }

enum class Swap {
    Renamed,       // another file renamed over the name
    LinkToOther,   // a link to another file of the writer's
    LinkToItself,  // a link to the file itself, moved aside
};

struct SwapCase {
    const char* name;
    Swap swap;
    bool loaded;  // the write knows the file as it was read
};

TEST(SwappedName, ASwapAtTheOpenForWritingWritesIntoNoFile) {
    if (std::getenv("LD_PRELOAD") == nullptr || std::strstr(std::getenv("LD_PRELOAD"), "swap_at_open") == nullptr)
        FAIL() << "run through ctest, which loads swap_at_open with LD_PRELOAD";
    if (!Unprivileged::Root()) GTEST_SKIP() << "files of several users need root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    const SwapCase cases[] = {
        {"another file renamed over the name", Swap::Renamed, true},
        {"another file renamed over the name of a file not loaded", Swap::Renamed, false},
        {"a link to another file of the writer's", Swap::LinkToOther, true},
        {"a link to the file itself, moved aside", Swap::LinkToItself, true},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Unprivileged::LetIn();
        const std::string folder = fs::canonical(TestDir::MakeFolder("project-")).string();
        ASSERT_EQ(::chown(folder.c_str(), SharedFolder::Stranger, kGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
        const std::string disk = folder + "/disk.st", aside = folder + "/moved-aside.st";
        const std::string theirs = folder + "/theirs.st";
        ScratchDir::Write(disk, "old contents");
        ASSERT_EQ(::chown(disk.c_str(), SharedFolder::Stranger, kGroup), 0);
        ASSERT_EQ(::chmod(disk.c_str(), 0660), 0);
        if (c.swap == Swap::Renamed) {
            ScratchDir::Write(theirs, "their contents");
            ASSERT_EQ(::chown(theirs.c_str(), SharedFolder::Stranger, kGroup), 0);
            ASSERT_EQ(::chmod(theirs.c_str(), 0660), 0);
        }
        const std::string mine = fs::canonical(TestDir::MakeFolder("mine-")).string();
        const std::string victim = mine + "/victim.st";
        ScratchDir::Write(victim, "the writer's own file");
        Unprivileged::Give(mine);

        const std::string result = Unprivileged::InChild(BecomeGroupMember, [&] {
            const AtomicFile::WayChoice way = AtomicFile::ChooseWay(disk);
            if (way.way != AtomicFile::Way::InPlace) return "not written into itself: " + way.why;
            const AtomicFile::FileId loaded = c.loaded ? Loaded(disk) : AtomicFile::FileId{};
            ::setenv("OSTRA_SWAP_NAME", disk.c_str(), 1);
            ::setenv("OSTRA_SWAP_ASIDE", aside.c_str(), 1);
            if (c.swap == Swap::Renamed)
                ::setenv("OSTRA_SWAP_FILE", theirs.c_str(), 1);
            else
                ::setenv("OSTRA_SWAP_LINK", (c.swap == Swap::LinkToOther ? victim : aside).c_str(), 1);
            std::string why;
            errno = 0;
            const bool written = AtomicFile::Write(disk, "new contents", loaded, nullptr, &why);
            return written ? std::string("written") : Reason(errno) + ": " + why;
        });
        EXPECT_EQ(result, Reason(AtomicFile::ChangedFile) + ": " + AtomicFile::ChangedText);
        EXPECT_EQ(ScratchDir::Read(aside), "old contents");
        EXPECT_EQ(ScratchDir::Read(victim), "the writer's own file");
        struct stat st {};
        ASSERT_EQ(::lstat(disk.c_str(), &st), 0) << "nothing was put at the name";
        if (c.swap == Swap::Renamed) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(ScratchDir::Read(disk), "their contents");
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"disk.st", "moved-aside.st"}));
    }
}


// Whether the test runs as ctest runs it, with swap_at_open loaded.
bool Preloaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "swap_at_open") != nullptr;
}

// The environment variables a test gives the library, taken away again when
// it goes, so that no later look of the test's meets them.
class Armed {
public:
    explicit Armed(std::vector<std::pair<std::string, std::string>> values) : values_(std::move(values)) {
        for (const auto& [name, value] : values_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~Armed() {
        for (const auto& [name, value] : values_) ::unsetenv(name.c_str());
    }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

// What the library said, without the last line's end.
std::string Said(const std::string& report) {
    std::string said = ScratchDir::Read(report);
    while (!said.empty() && said.back() == '\n') said.pop_back();
    return said;
}

// A file another program puts at the random name of a new file of the
// write, just before the open that makes it, is left as it was: the new file
// takes another name, the write is made, and only that program's file is
// left beside the file written. Both new files a write makes: the temporary
// file of a replace, and the copy of the old contents that a write into the
// file itself keeps meanwhile.
TEST(SwappedName, AFilePutAtANewFilesNameIsLeftAsItWas) {
    if (!Preloaded()) FAIL() << "run through ctest, which loads swap_at_open with LD_PRELOAD";
    const struct {
        const char* name;
        bool inPlace;
    } cases[] = {
        {"the temporary file of a replace", false},
        {"the copy of the old contents, in a write into the file itself", true},
    };
    const std::string theirs = "another program's file\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = fs::canonical(TestDir::MakeFolder("plant-")).string();
        const std::string disk = folder + "/disk.st";
        const std::string report = TestDir::MakeFolder("report-") + "/said";
        ScratchDir::Write(disk, "old contents");
        bool written = false;
        std::string why;
        {
            const Armed armed({{"OSTRA_PLANT_IN", folder},
                               {"OSTRA_PLANT_PREFIX", "disk.st."},
                               {"OSTRA_PLANT_TEXT", theirs},
                               {"OSTRA_SWAP_REPORT", report}});
            if (c.inPlace) {
                AtomicFile::OpenFolder opened;
                written = opened.Open(disk, why) && AtomicFile::WriteInPlace(opened, "new contents", {}, nullptr, why);
            } else {
                written = AtomicFile::Write(disk, "new contents", {}, nullptr, &why);
            }
        }
        const std::string said = Said(report);
        ASSERT_TRUE(said.starts_with("planted disk.st.") && said.find('\n') == std::string::npos) << said;
        const std::string planted = said.substr(std::strlen("planted "));
        EXPECT_TRUE(written) << why;
        EXPECT_EQ(ScratchDir::Read(disk), "new contents");
        EXPECT_EQ(ScratchDir::Read(folder + "/" + planted), theirs);
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"disk.st", planted}));
    }
}

// Another user's link, in a folder anyone may write, to a file of his own in
// a folder of his, where a second name of the writer's file lies too (a hard
// link): once the folder is open, he exchanges the two names just before the
// write into the file itself opens the file to read it, again before it
// looks at the file to judge it, and again before it opens the file to
// write it. The file read is not the one judged: nothing is written, the
// write says the file changed, and the writer's file and his keep their
// bytes, with nothing left beside them. Root writes, and the ordinary user,
// each time his own file.
TEST(SwappedName, AFileExchangedBetweenItsOpenAndItsLookIsNotWrittenInto) {
    if (!Preloaded()) FAIL() << "run through ctest, which loads swap_at_open with LD_PRELOAD";
    if (!Unprivileged::Root()) GTEST_SKIP() << "files of several users need root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    for (const uid_t writer : {uid_t(0), Unprivileged::Uid}) {
        if (writer != 0 && !unreachable.empty()) GTEST_SKIP() << "the ordinary user's row: " << unreachable;
        SCOPED_TRACE(writer == 0 ? "root" : "the ordinary user");
        Unprivileged::LetIn();
        const std::string base = fs::canonical(TestDir::MakeFolder("exchange-")).string();
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        const std::string shared = base + "/shared", his = shared + "/d", mine = base + "/mine";
        const std::string out = shared + "/out", report = base + "/said";
        ASSERT_TRUE(SharedFolder::Make(shared, 0));
        ASSERT_EQ(::mkdir(his.c_str(), 0777), 0);
        ASSERT_EQ(::chown(his.c_str(), SharedFolder::Stranger, SharedFolder::Stranger), 0);
        ASSERT_EQ(::chmod(his.c_str(), 0777), 0);
        ScratchDir::Write(his + "/precious", "his own file");
        ASSERT_EQ(::chown((his + "/precious").c_str(), SharedFolder::Stranger, SharedFolder::Stranger), 0);
        ASSERT_EQ(::chmod((his + "/precious").c_str(), 0666), 0);
        ASSERT_TRUE(SharedFolder::Plant(out, "d/precious", SharedFolder::Stranger));
        ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
        ScratchDir::Write(mine + "/precious", "the writer's own file");
        ASSERT_EQ(::chmod((mine + "/precious").c_str(), 0600), 0);
        ASSERT_EQ(::link((mine + "/precious").c_str(), (his + "/victim").c_str()), 0);
        Unprivileged::Give(mine);
        ScratchDir::Write(report, "");
        ASSERT_EQ(::chmod(report.c_str(), 0666), 0);

        auto body = [&] {
            AtomicFile::OpenFolder folder;
            std::string why;
            if (!folder.Open(out, why)) return "not opened: " + why;
            const Armed armed({{"OSTRA_EXCHANGE_NAME", his + "/precious"},
                               {"OSTRA_EXCHANGE_PAIR", his + "/precious:" + his + "/victim"},
                               {"OSTRA_EXCHANGE_BEFORE", "open,look,open"},
                               {"OSTRA_SWAP_REPORT", report}});
            errno = 0;
            const bool written = AtomicFile::WriteInPlace(folder, "new contents", {}, nullptr, why);
            return written ? std::string("written") : Reason(errno) + ": " + why;
        };
        EXPECT_EQ(writer == 0 ? body() : Unprivileged::Run(body),
                  Reason(AtomicFile::ChangedFile) + ": " + AtomicFile::ChangedText);
        EXPECT_EQ(Said(report), "exchanged before openat precious\nexchanged before fstatat precious");
        EXPECT_EQ(ScratchDir::Read(mine + "/precious"), "the writer's own file");
        EXPECT_EQ(ScratchDir::Read(his + "/precious"), "his own file");
        EXPECT_EQ(Entries(his), (std::vector<std::string>{"precious", "victim"}));
        EXPECT_EQ(Entries(mine), std::vector<std::string>{"precious"});
    }
}

}  // namespace
