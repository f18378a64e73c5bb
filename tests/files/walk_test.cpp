// The walk of a name, part by part, as the system itself would take the
// name: where it ends (the folder, the last part, the words for it) for
// names without links, with links of this user's in every place of the name,
// with "..", a folder's own name and the links of /proc; the errors the
// system gives (a file in the middle, a part not there, too many links); and
// another user's links in a shared folder, refused wherever they stand in the
// name unless they lead to something of his own.
#include "files/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/config/scratch_dir.h"
#include "tests/shared_folder.h"
#include "tests/unprivileged.h"

namespace {

// The folder and inode the walk ended at, and its words: "FOLDER-INODE NAME
// TARGET", or "error: WHY".
std::string Walked(const std::string& path, AtomicFile::WalkTo to = AtomicFile::WalkTo::File) {
    AtomicFile::Walked w;
    std::string why;
    if (!AtomicFile::Walk(path, w, why, to)) return "error: " + why;
    struct stat st {};
    if (::fstat(w.folder, &st) != 0) return "error: the folder is not open";
    return std::to_string(st.st_ino) + " " + w.name + " " + w.target;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string At(const std::string& folder, const std::string& name, const std::string& target) {
    return std::to_string(Inode(folder)) + " " + name + " " + target;
}

// Names of this user's own: each ends where the system would take it.
TEST(Walk, EndsWhereTheSystemTakesTheName) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir("a", 0755), 0);
    ASSERT_EQ(::mkdir("a/b", 0755), 0);
    ASSERT_EQ(::mkdir("elsewhere", 0755), 0);
    ASSERT_EQ(::mkdir("elsewhere/deep", 0755), 0);
    ScratchDir::Write("a/b/file", "x");
    ASSERT_EQ(::symlink("elsewhere/deep", "up"), 0);
    ASSERT_EQ(::symlink("b/file", "a/rel"), 0);
    ASSERT_EQ(::symlink((dir.Path() + "/a/b").c_str(), "abs"), 0);
    ASSERT_EQ(::symlink("rel", "a/again"), 0);
    const std::string here = dir.Path();
    const struct {
        const char* name;
        std::string path, expected;
    } rows[] = {
        {"a bare name", "file", At(".", "file", "file")},
        {"a name in folders", "a/b/file", At("a/b", "file", "a/b/file")},
        {"a name not there yet", "a/b/new", At("a/b", "new", "a/b/new")},
        {"a full name", here + "/a/b/file", At("a/b", "file", here + "/a/b/file")},
        {"doubled slashes and dots", "./a//./b/file", At("a/b", "file", "a/b/file")},
        {"a link at the end, relative to its folder", "a/rel", At("a/b", "file", "a/b/file")},
        {"links of links", "a/again", At("a/b", "file", "a/b/file")},
        {"a full link in the middle", "abs/file", At("a/b", "file", here + "/a/b/file")},
        {"'..' after a link is the parent of where it leads", "up/../x", At("elsewhere", "x", "elsewhere/deep/../x")},
        {"'..' at the top stays there", "/../..", At("/", "..", "/../..")},
        {"a name that ends at a folder", "a/b/", At("a/b", ".", "a/b/.")},
        {"a file in the middle", "a/b/file/x", "error: " + std::string(std::strerror(ENOTDIR))},
        {"a folder not there", "a/none/x", "error: " + std::string(std::strerror(ENOENT))},
        {"an empty name", "", "error: " + std::string(std::strerror(ENOENT))},
    };
    for (const auto& r : rows) EXPECT_EQ(Walked(r.path), r.expected) << r.name;
    EXPECT_EQ(Walked("a/b", AtomicFile::WalkTo::Folder), At("a/b", "", "a/b")) << "a folder itself";
    EXPECT_EQ(Walked("abs", AtomicFile::WalkTo::Folder), At("a/b", "", here + "/a/b")) << "a folder through a link";
}

// As many links as the system follows in one name, and no more: 40 are
// followed, 41 are the system's error, wherever the links stand.
TEST(Walk, FortyLinksAreFollowedAndFortyOneAreTooMany) {
    ScratchDir dir;
    ScratchDir::Write("end", "x");
    ASSERT_EQ(::mkdir("f", 0755), 0);
    ASSERT_EQ(::symlink("end", "l0"), 0);
    for (int i = 1; i <= 40; ++i)
        ASSERT_EQ(::symlink(("l" + std::to_string(i - 1)).c_str(), ("l" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(Walked("l39"), At(".", "end", "end"));
    EXPECT_EQ(Walked("l40"), "error: " + std::string(std::strerror(ELOOP)));
    // A loop never ends.
    ASSERT_EQ(::symlink("loop", "loop"), 0);
    EXPECT_EQ(Walked("loop/x"), "error: " + std::string(std::strerror(ELOOP)));
    // In the middle of a name, the links count the same.
    ASSERT_EQ(::symlink("f", "m0"), 0);
    for (int i = 1; i <= 40; ++i)
        ASSERT_EQ(::symlink(("m" + std::to_string(i - 1)).c_str(), ("m" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(Walked("m39/x"), At("f", "x", "f/x"));
    EXPECT_EQ(Walked("m40/x"), "error: " + std::string(std::strerror(ELOOP)));
}

// The links of /proc name open files, not paths: /dev/stdout of a pipe ends
// at the descriptor's own link, opened as the system opens it.
TEST(Walk, TheLinksOfProcAreOpenedAsTheSystemOpensThem) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(pipe[1]);
    std::string why;
    AtomicFile::Walked w;
    ASSERT_TRUE(AtomicFile::Walk(name, w, why)) << why;
    EXPECT_TRUE(w.onProc);
    EXPECT_EQ(w.name, std::to_string(pipe[1]));
    const int written = ::openat(w.folder, w.name.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(written, 0) << std::strerror(errno);
    EXPECT_EQ(::write(written, "p", 1), 1);
    char c = 0;
    EXPECT_EQ(::read(pipe[0], &c, 1), 1);
    EXPECT_EQ(c, 'p');
    for (const int f : {written, pipe[0], pipe[1]})
        if (f >= 0) ::close(f);
}

// Another user's link in a folder others may write, in each place of a name:
// refused with the words that name it and him, unless it leads to a folder
// or file of his own; his link in a folder nobody but this user may write,
// and root's link in the shared folder, are followed.
TEST(Walk, AnotherUsersLinkIsJudgedWhereverItStands) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "links of other users need root; run the tests as root";
    ScratchDir dir;
    const uid_t him = SharedFolder::Stranger;
    const std::string here = dir.Path();
    ASSERT_EQ(::mkdir("victim", 0700), 0);
    ScratchDir::Write("victim/secret", "root's");
    ASSERT_EQ(::mkdir("his", 0755), 0);
    ScratchDir::Write("his/file", "his");
    ASSERT_EQ(::chown("his", him, him), 0);
    ASSERT_EQ(::chown("his/file", him, him), 0);
    ASSERT_TRUE(SharedFolder::Make("shared", 0));
    ASSERT_EQ(::mkdir("mine", 0755), 0);
    ASSERT_TRUE(SharedFolder::Plant("shared/x", here + "/victim", him));
    ASSERT_TRUE(SharedFolder::Plant("shared/own", here + "/his", him));
    ASSERT_TRUE(SharedFolder::Plant("shared/rootx", here + "/victim", 0));
    ASSERT_TRUE(SharedFolder::Plant("shared/to-x", "x/secret", 0));
    ASSERT_TRUE(SharedFolder::Plant("mine/x", here + "/victim", him));
    const std::string x = "shared/x";
    const struct {
        const char* name;
        std::string path, expected;
    } rows[] = {
        {"his link in the middle, to the victim's folder", "shared/x/secret",
         "error: " + SharedFolder::ThroughTheirLinkText(x, him)},
        {"his link in the middle, to a name not there yet", "shared/x/new",
         "error: " + SharedFolder::ThroughTheirLinkText(x, him)},
        {"his link met in root's link", "shared/to-x", "error: " + SharedFolder::ThroughTheirLinkText(x, him)},
        {"his link in the middle, a '..' after it", "shared/x/../victim/secret",
         "error: " + SharedFolder::ThroughTheirLinkText(x, him)},
        {"his link to a folder of his own", "shared/own/file", At("his", "file", here + "/his/file")},
        {"root's link in the shared folder", "shared/rootx/secret", At("victim", "secret", here + "/victim/secret")},
        {"his link in a folder only root may write", "mine/x/secret", At("victim", "secret", here + "/victim/secret")},
    };
    for (const auto& r : rows) EXPECT_EQ(Walked(r.path), r.expected) << r.name;
    // A read through his link at the end of the name, to the victim's file,
    // is refused on the file it opened; to a file of his, it reads.
    ASSERT_TRUE(SharedFolder::Plant("shared/end", here + "/victim/secret", him));
    ASSERT_TRUE(SharedFolder::Plant("shared/hisend", here + "/his/file", him));
    std::string why;
    EXPECT_EQ(AtomicFile::OpenToRead("shared/end", 0, why), -1);
    EXPECT_EQ(errno, AtomicFile::LinkRefused);
    EXPECT_EQ(why, SharedFolder::TheirLinkText(him));
    const int fd = AtomicFile::OpenToRead("shared/hisend", 0, why);
    EXPECT_GE(fd, 0) << why;
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(AtomicFile::OpenToRead("shared/x/secret", 0, why), -1);
    EXPECT_EQ(why, SharedFolder::ThroughTheirLinkText(x, him));
}

}  // namespace
