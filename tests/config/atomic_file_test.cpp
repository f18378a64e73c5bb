// The whole-file replace: a path that is a symbolic link keeps its link and
// the link's target gets the bytes; a replace that fails leaves the old file
// and gives the system's reason for the step that failed.
#include "config/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/config/scratch_dir.h"
#include "tests/unprivileged.h"
#include "tests/full_tmpfs.h"

namespace {

namespace fs = std::filesystem;

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> what it says, in order of creation
    std::string written;                                       // the path written through
    std::string target;                                        // the file that gets the bytes
    bool targetExists;
};

TEST(AtomicFile, ALinkStaysAndItsTargetGetsTheBytes) {
    const std::vector<LinkCase> cases = {
        {"relative", {{"Ostra.ini", "real/Ostra.ini"}}, "Ostra.ini", "real/Ostra.ini", true},
        {"relative_from_a_folder", {{"conf/Ostra.ini", "../real/Ostra.ini"}}, "conf/Ostra.ini", "real/Ostra.ini",
         true},
        {"absolute", {{"Ostra.ini", "@/real/Ostra.ini"}}, "Ostra.ini", "real/Ostra.ini", true},
        {"chain", {{"real/step.ini", "Ostra.ini"}, {"Ostra.ini", "real/step.ini"}}, "Ostra.ini", "real/Ostra.ini",
         true},
        {"dangling", {{"Ostra.ini", "real/new.ini"}}, "Ostra.ini", "real/new.ini", false},
        {"dangling_in_a_folder", {{"conf/Ostra.ini", "../real/new.ini"}}, "./conf/Ostra.ini", "real/new.ini", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directories("real");
        fs::create_directories("conf");
        if (c.targetExists) {
            ScratchDir::Write(c.target, "old contents\n");
            ASSERT_EQ(::chmod(c.target.c_str(), 0640), 0);
        }
        for (const auto& [link, says] : c.links) {
            const std::string to = says[0] == '@' ? dir.Path() + says.substr(1) : says;
            ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0) << link;
        }
        const mode_t mask = ::umask(0);
        ::umask(mask);

        errno = 0;
        ASSERT_TRUE(AtomicFile::Write(c.written, "[Main]\nx=1\n")) << std::strerror(errno);
        for (const auto& [link, says] : c.links) {
            EXPECT_TRUE(IsLink(link)) << link << " is no longer a link";
            const std::string to = says[0] == '@' ? dir.Path() + says.substr(1) : says;
            EXPECT_EQ(fs::read_symlink(link).string(), to);
        }
        EXPECT_EQ(ScratchDir::Read(c.target), "[Main]\nx=1\n");
        struct stat st {};
        ASSERT_EQ(::stat(c.target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.targetExists ? 0640u : (0666u & ~mask));
        // No temporary file is left in either folder.
        std::vector<std::string> real = {fs::path(c.target).filename().string()};
        if (c.links.size() == 2) real.push_back("step.ini");
        std::sort(real.begin(), real.end());
        EXPECT_EQ(Entries("real"), real);
    }
}

TEST(AtomicFile, LinksThatNeverEndAreRefused) {
    ScratchDir dir;
    ASSERT_EQ(::symlink("b.ini", "a.ini"), 0);
    ASSERT_EQ(::symlink("a.ini", "b.ini"), 0);
    errno = 0;
    EXPECT_FALSE(AtomicFile::Write("a.ini", "x"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(IsLink("a.ini") && IsLink("b.ini"));
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"a.ini", "b.ini"}));
}

// Each failure gives the errno of the step that failed, and the old file (if
// any) keeps its contents with no temporary file left beside it.
TEST(AtomicFile, AFailedReplaceGivesTheReasonOfTheStepThatFailed) {
    ScratchDir dir;
    {
        // The temporary file cannot be made: its folder is missing.
        errno = 0;
        EXPECT_FALSE(AtomicFile::Write("no-folder/Ostra.ini", "x"));
        EXPECT_EQ(errno, ENOENT) << std::strerror(errno);
    }
    {
        // The rename fails: the target is a folder that holds files.
        fs::create_directories("Ostra.ini/inside");
        errno = 0;
        EXPECT_FALSE(AtomicFile::Write("Ostra.ini", "[Main]\n"));
        EXPECT_EQ(errno, EISDIR) << std::strerror(errno);
        EXPECT_EQ(std::string(std::strerror(errno)), "Is a directory");
        EXPECT_TRUE(fs::is_directory("Ostra.ini/inside"));
        EXPECT_EQ(Entries("."), (std::vector<std::string>{"Ostra.ini"}));
    }
    FullTmpfs disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    const std::string file = disk.File("Ostra.ini");
    ScratchDir::Write(file, "[Main]\nold=1\n");
    ASSERT_TRUE(disk.Fill());
    errno = 0;
    EXPECT_FALSE(AtomicFile::Write(file, std::string(10000, 'x')));
    EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
    EXPECT_EQ(std::string(std::strerror(errno)), "No space left on device");
    EXPECT_EQ(ScratchDir::Read(file), "[Main]\nold=1\n");
    EXPECT_EQ(Entries(disk.Path()), (std::vector<std::string>{"Ostra.ini", "fill"}));
}

// The temporary file of a replace is made beside the file a link leads to,
// not beside the link: a rename cannot cross file systems, and the link's own
// folder need not take new files.
TEST(AtomicFile, ALinkSavesWhereverItsTargetLies) {
    {
        SCOPED_TRACE("the link's folder is read-only for its user");
        ScratchDir dir;
        fs::create_directories("links");
        fs::create_directories("real");
        ScratchDir::Write("real/Ostra.ini", "old\n");
        ASSERT_EQ(::symlink("../real/Ostra.ini", "links/Ostra.ini"), 0);
        Unprivileged::Give(dir.Path());
        ASSERT_EQ(::chmod("links", 0555), 0);
        const std::string result = Unprivileged::Run([] {
            errno = 0;
            return AtomicFile::Write("links/Ostra.ini", "new\n") ? std::string() : std::strerror(errno);
        });
        EXPECT_EQ(result, "");
        EXPECT_TRUE(IsLink("links/Ostra.ini"));
        EXPECT_EQ(ScratchDir::Read("real/Ostra.ini"), "new\n");
        EXPECT_EQ(Entries("real"), (std::vector<std::string>{"Ostra.ini"}));
    }
    SCOPED_TRACE("the link's target is on another file system");
    ScratchDir dir;
    FullTmpfs other(64 * 1024);
    if (!other.Mounted()) GTEST_SKIP() << other.Why();
    ScratchDir::Write(other.File("Ostra.ini"), "old\n");
    ASSERT_EQ(::symlink(other.File("Ostra.ini").c_str(), "Ostra.ini"), 0);
    errno = 0;
    EXPECT_TRUE(AtomicFile::Write("Ostra.ini", "new\n")) << std::strerror(errno);
    EXPECT_TRUE(IsLink("Ostra.ini"));
    EXPECT_EQ(ScratchDir::Read(other.File("Ostra.ini")), "new\n");
    EXPECT_EQ(Entries(other.Path()), (std::vector<std::string>{"Ostra.ini"}));
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"Ostra.ini"}));
}

// Root writing back a file of another user's (a disk image, a slot, the
// settings) leaves it that user's, with its mode, set-id bits included. A
// user who may not give a file away still replaces it: the new file is theirs.
TEST(AtomicFile, AReplaceKeepsTheOwnerWhereItMay) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "giving a file to another user needs root; run the tests as root";
    ScratchDir dir;
    for (const mode_t mode : {mode_t{0640}, mode_t{06755}}) {
        SCOPED_TRACE(mode);
        ScratchDir::Write("disk.st", "old");
        ASSERT_EQ(::chown("disk.st", Unprivileged::Uid, Unprivileged::Gid), 0);
        ASSERT_EQ(::chmod("disk.st", mode), 0);
        errno = 0;
        ASSERT_TRUE(AtomicFile::Write("disk.st", "new")) << std::strerror(errno);
        struct stat st {};
        ASSERT_EQ(::stat("disk.st", &st), 0);
        EXPECT_EQ(st.st_uid, Unprivileged::Uid);
        EXPECT_EQ(st.st_gid, Unprivileged::Gid);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(ScratchDir::Read("disk.st"), "new");
    }

    ScratchDir::Write("root.ini", "old");
    ASSERT_EQ(::chmod("root.ini", 0666), 0);
    ASSERT_EQ(::chmod(".", 0777), 0);
    Unprivileged::LetIn();
    const std::string result = Unprivileged::Run([] {
        errno = 0;
        return AtomicFile::Write("root.ini", "new") ? std::string() : std::strerror(errno);
    });
    EXPECT_EQ(result, "");
    EXPECT_EQ(ScratchDir::Read("root.ini"), "new");
    struct stat st {};
    ASSERT_EQ(::stat("root.ini", &st), 0);
    EXPECT_EQ(st.st_uid, Unprivileged::Uid);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

}  // namespace
