// A write into the file itself whose name another program swaps for another
// file, or for a link, just as the file is opened to be written into (the
// swap_at_open library does it, loaded with LD_PRELOAD by ctest): nothing is
// written through the name, the write says the file changed, and every file
// keeps its bytes: the one swapped in, the one a link leads to, and the file
// itself, moved aside. The writer is a group member writing back another
// member's file in the group's folder, which no new file of the writer's
// could replace.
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

}  // namespace
