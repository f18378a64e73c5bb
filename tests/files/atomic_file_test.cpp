// The whole-file replace: a path that is a symbolic link keeps its link and
// the link's target gets the bytes, unless the link is another user's in a
// shared folder; a replace that fails leaves the old file and gives the
// system's reason for the step that failed; a file the user may not replace,
// one that is no regular file, or a name that no longer leads to the file
// loaded, is refused before anything is made; the new file keeps the old
// one's access list and extended attributes.
#include "files/atomic_file.h"
#include "files/replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <poll.h>
#include <string>
#include <utility>
#include <vector>

#include "tests/mounts.h"
#include "tests/attributes.h"
#include "tests/config/scratch_dir.h"
#include "tests/files/folder_checks.h"
#include "tests/config/unreadable_files.h"
#include "tests/shared_folder.h"
#include "tests/standard_error.h"
#include "tests/unprivileged.h"
#include "tests/full_tmpfs.h"

namespace {

namespace fs = std::filesystem;

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder's last change, set far back so that any change made in it shows.
constexpr time_t kLongAgo = 1000000000;

bool SetLongAgo(const std::string& folder) {
    const struct timespec times[2] = {{kLongAgo, 0}, {kLongAgo, 0}};
    return ::utimensat(AT_FDCWD, folder.c_str(), times, 0) == 0;
}

bool ChangedSinceLongAgo(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) != 0 || st.st_mtim.tv_sec != kLongAgo || st.st_mtim.tv_nsec != 0;
}

// What stands at each name: its fingerprint, and for a link what it says.
std::string State(const std::vector<std::string>& names) {
    std::string state;
    for (const std::string& name : names)
        state +=
            name + ": " + Fingerprint(name) + (IsLink(name) ? " -> " + fs::read_symlink(name).string() : "") + "\n";
    return state;
}

// The nodes a replace must never put a regular file in place of, made at
// name; empty when made, else why not (a device needs the right to make one).
std::string MakeNode(const std::string& kind, const std::string& name) {
    if (kind == "FIFO") return ::mkfifo(name.c_str(), 0666) == 0 ? "" : std::strerror(errno);
    if (kind == "device") {
        // The null device's numbers, as a node of the test's own.
        if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return {};
        return std::string("cannot make a device node here (mknod: ") + std::strerror(errno) + ")";
    }
    if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::snprintf(at.sun_path, sizeof at.sun_path, "%s", name.c_str());
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        const std::string why = bound ? "" : std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return why;
    }
    ScratchDir::Write(name, "old\n");
    return {};
}

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> what it says, in order of creation
    std::string written;                                     // the path written through
    std::string target;                                      // the file that gets the bytes
    bool targetExists;
};

TEST(AtomicFile, ALinkStaysAndItsTargetGetsTheBytes) {
    const std::vector<LinkCase> cases = {
        {"relative", {{"Ostra.ini", "real/Ostra.ini"}}, "Ostra.ini", "real/Ostra.ini", true},
        {"relative_from_a_folder", {{"conf/Ostra.ini", "../real/Ostra.ini"}}, "conf/Ostra.ini", "real/Ostra.ini", true},
        {"absolute", {{"Ostra.ini", "@/real/Ostra.ini"}}, "Ostra.ini", "real/Ostra.ini", true},
        {"chain",
         {{"real/step.ini", "Ostra.ini"}, {"Ostra.ini", "real/step.ini"}},
         "Ostra.ini",
         "real/Ostra.ini",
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
        // The target is a folder that holds files: refused as one.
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
// user who may not give a file away writes into it instead: it stays its
// owner's, and no copy of its old contents is left beside it.
TEST(AtomicFile, AReplaceKeepsTheOwnerWhereItMay) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "giving a file to another user needs root; run the tests as root";
    ScratchDir dir;
    struct {
        uid_t owner;
        gid_t group;
        mode_t mode;
    } const owners[] = {
        {Unprivileged::Uid, Unprivileged::Gid, 0640},
        {Unprivileged::Uid, Unprivileged::Gid, 06755},
        {0, Unprivileged::Gid, 0640},  // root's, in another group: only the group to keep
    };
    for (const auto& c : owners) {
        SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group) + " mode " + std::to_string(c.mode));
        ScratchDir::Write("disk.st", "old");
        ASSERT_EQ(::chown("disk.st", c.owner, c.group), 0);
        ASSERT_EQ(::chmod("disk.st", c.mode), 0);
        errno = 0;
        ASSERT_TRUE(AtomicFile::Write("disk.st", "new")) << std::strerror(errno);
        struct stat st {};
        ASSERT_EQ(::stat("disk.st", &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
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
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"disk.st", "root.ini"}));
}

// A file the user may not replace is refused before anything is made: it
// keeps its bytes, mode and owner, and nothing was made in its folder. Root
// replaces another user's file in a shared folder (with the sticky bit), as
// the system lets root, and a user their own (a new file renamed over it);
// a user writes into another user's file there, which no rename of theirs
// may replace, and it stays its owner's.
struct RefusalCase {
    const char* name;
    bool asUser;  // replaced by uid 65534, else by root
    uid_t folderOwner;
    mode_t folderMode;
    uid_t fileOwner;
    mode_t fileMode;
    int error;  // of Refusal and of the replace; 0: written
    bool readOnly;
    bool replaced = false;  // written by a new file renamed over it, else into the file itself
};

const RefusalCase kRefusals[] = {
    {"marked read-only, replaced by root", false, 0, 0755, 0, 0444, EACCES, true},
    {"marked read-only by its user", true, Unprivileged::Uid, 0755, Unprivileged::Uid, 0444, EACCES, true},
    {"root's in the user's folder", true, Unprivileged::Uid, 0755, 0, 0644, EACCES, false},
    {"another user's in a shared folder, written into", true, 0, 01777, Unprivileged::Uid - 1, 0666, 0, false},
    {"the user's own in a shared folder", true, 0, 01777, Unprivileged::Uid, 0644, 0, false, true},
    {"another user's in another user's shared folder, replaced by root", false, Unprivileged::Uid, 01777,
     Unprivileged::Uid - 1, 0666, 0, false, true},
    {"another user's in the user's shared folder, written into", true, Unprivileged::Uid, 01777,
     Unprivileged::Uid - 1, 0666, 0, false},
};

std::string Outcome(int refusal, bool readOnly, bool written, int error) {
    return "refused: " + Reason(refusal) + (readOnly ? " (read-only)" : "") +
           "; written: " + (written ? "yes" : "no, " + Reason(error));
}

TEST(AtomicFile, AFileTheUserMayNotReplaceIsRefusedBeforeAnythingIsMade) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "files of several users need root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    for (const RefusalCase& c : kRefusals) {
        if (c.asUser && !unreachable.empty()) continue;
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(::chmod(".", 0755), 0);
        Unprivileged::LetIn();
        fs::create_directory("folder");
        ScratchDir::Write("folder/Ostra.ini", "old\n");
        ASSERT_EQ(::chown("folder/Ostra.ini", c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod("folder/Ostra.ini", c.fileMode), 0);
        ASSERT_EQ(::chown("folder", c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod("folder", c.folderMode), 0);
        ASSERT_TRUE(SetLongAgo("folder"));
        const std::string before = Fingerprint("folder/Ostra.ini");
        struct stat old {};
        ASSERT_EQ(::lstat("folder/Ostra.ini", &old), 0);
        auto body = [] {
            bool readOnly = false;
            AtomicFile::OpenFolder folder;
            std::string why;
            const int refusal = folder.Open("folder/Ostra.ini", why) ? AtomicFile::Refusal(folder, &readOnly) : errno;
            errno = 0;
            const bool written = AtomicFile::Write("folder/Ostra.ini", "new\n");
            return Outcome(refusal, readOnly, written, errno);
        };
        EXPECT_EQ(c.asUser ? Unprivileged::Run(body) : body(), Outcome(c.error, c.readOnly, c.error == 0, c.error));
        EXPECT_EQ(Entries("folder"), (std::vector<std::string>{"Ostra.ini"}));
        if (c.error != 0) {
            EXPECT_EQ(Fingerprint("folder/Ostra.ini"), before);
            EXPECT_FALSE(ChangedSinceLongAgo("folder")) << "a file was made in the folder";
        } else {
            // Whoever writes it, the file stays its owner's.
            const std::string owner = std::to_string(c.fileOwner);
            EXPECT_EQ(Fingerprint("folder/Ostra.ini"),
                      std::to_string(S_IFREG | c.fileMode) + " " + owner + ":" + owner + "\nnew\n");
            struct stat now {};
            ASSERT_EQ(::lstat("folder/Ostra.ini", &now), 0);
            EXPECT_EQ(now.st_ino != old.st_ino, c.replaced) << "the file at the name is inode " << now.st_ino
                                                            << ", was " << old.st_ino;
        }
    }
    if (!unreachable.empty()) GTEST_SKIP() << "the cases of an unprivileged user: " << unreachable;
}

// A link is followed for a write only when it is the writer's own or root's,
// when its owner also owns what it leads to (a user's link to his own file),
// or when nobody but the writer may write the folder it is in; at each link
// on the way, and for root too. Any other link, in a folder that others may
// write (sticky and writable for all as /tmp, a group's project folder, or
// another user's own folder), is refused with the reason, also for the
// write-back of a file loaded from where it leads: it stays as it is, what
// it leads to too (a file, a device, a FIFO, nothing), and nothing is made
// anywhere.
struct PlantedCase {
    const char* name;
    uid_t folderOwner;
    mode_t folderMode;  // of the folder the link is in, whose group is SharedFolder::Group
    uid_t linkOwner;    // of shared/shot.png
    uid_t targetOwner;  // of what it leads to
    const char* kind;   // what the link leads to; "nothing" for a name that is not there
    bool onTheWay;      // shared/shot.png leads through another user's link, shared/theirs.png
    bool refused;
};

constexpr mode_t kSticky = 01777, kGroups = 02775, kOwn = 0755;
const PlantedCase kPlanted[] = {
    {"another user's link to a file", 0, kSticky, SharedFolder::Stranger, 0, "file", false,
     true},
    {"another user's link to a device", 0, kSticky, SharedFolder::Stranger, 0, "device", false,
     true},
    {"another user's link to a FIFO", 0, kSticky, SharedFolder::Stranger, 0, "FIFO", false,
     true},
    {"another user's link in uid 65534's shared folder", Unprivileged::Uid, kSticky, SharedFolder::Stranger, 0, "file",
     false, true},
    {"root's own link leading through another user's", 0, kSticky, 0, 0, "file", true, true},
    {"root's own link", Unprivileged::Uid, kSticky, 0, 0, "file", false, false},
    {"a link of the folder's owner to a file of root's", Unprivileged::Uid, kSticky, Unprivileged::Uid, 0, "file",
     false, true},
    {"a user's link to a file of his own", Unprivileged::Uid, kSticky, Unprivileged::Uid, Unprivileged::Uid, "file",
     false, false},
    {"a member's link in a group's folder", 0, kGroups, Unprivileged::Uid, 0, "file", false,
     true},
    {"a member's link to a device in a group's folder", 0, kGroups, Unprivileged::Uid, 0, "device", false,
     true},
    {"a member's link to a name that is not there", 0, kGroups, Unprivileged::Uid, 0, "nothing", false,
     true},
    {"a member's link to a file of his own in a group's folder", 0, kGroups, Unprivileged::Uid, Unprivileged::Uid,
     "file", false, false},
    {"another user's link in his own folder", Unprivileged::Uid, kOwn, Unprivileged::Uid, 0, "file", false,
     true},
    {"another user's link in a folder only root may write", 0, kOwn, SharedFolder::Stranger, 0, "file", false, false},
};

TEST(AtomicFile, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "links of other users need root; run the tests as root";
    std::string skipped;
    for (const PlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const bool nothing = std::string(c.kind) == "nothing";
        const std::string made = nothing ? "" : MakeNode(c.kind, "target");
        if (!made.empty()) {
            skipped += std::string(c.name) + ": " + made + "; ";
            continue;
        }
        if (!nothing) {
            ASSERT_EQ(::lchown("target", c.targetOwner, c.targetOwner), 0);
        }
        ASSERT_EQ(::mkdir("shared", 0700), 0);
        ASSERT_EQ(::chown("shared", c.folderOwner, SharedFolder::Group), 0);
        ASSERT_EQ(::chmod("shared", c.folderMode), 0);
        const std::string target = dir.Path() + "/target";
        if (c.onTheWay) {
            ASSERT_TRUE(SharedFolder::Plant("shared/theirs.png", target, SharedFolder::Stranger));
            ASSERT_TRUE(SharedFolder::Plant("shared/shot.png", "theirs.png", c.linkOwner));
        } else {
            ASSERT_TRUE(SharedFolder::Plant("shared/shot.png", target, c.linkOwner));
        }
        const std::vector<std::string> names = {"shared/shot.png", "shared/theirs.png", "target"};
        const std::string before = State(names);
        const std::vector<std::string> shared = Entries("shared");

        const std::string refusedWhy = c.onTheWay
                                           ? SharedFolder::ThroughTheirLinkText("shared/theirs.png", SharedFolder::Stranger)
                                           : SharedFolder::TheirLinkText(c.linkOwner);
        std::string why;
        errno = 0;
        const bool written = AtomicFile::Write("shared/shot.png", "new\n", {}, nullptr, &why);
        if (!c.refused) {
            EXPECT_TRUE(written) << why;
            EXPECT_EQ(ScratchDir::Read("target"), "new\n");
            EXPECT_TRUE(IsLink("shared/shot.png"));
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(Reason(errno), Reason(AtomicFile::LinkRefused));
            EXPECT_EQ(why, refusedWhy);
            EXPECT_EQ(AtomicFile::RefusalOf("shared/shot.png"), refusedWhy);
            // A write-back of the file it leads to, as it was loaded, is
            // refused for the link too, not as a file that changed.
            if (std::string(c.kind) == "file") {
                std::string loadedWhy;
                errno = 0;
                EXPECT_FALSE(AtomicFile::Write("shared/shot.png", "new\n", Loaded("target"), nullptr, &loadedWhy));
                EXPECT_EQ(Reason(errno), Reason(AtomicFile::LinkRefused));
                EXPECT_EQ(loadedWhy, refusedWhy);
            }
            EXPECT_EQ(State(names), before);
        }
        EXPECT_EQ(Entries("shared"), shared);
        EXPECT_EQ(Entries("."), nothing && c.refused ? (std::vector<std::string>{"shared"})
                                                            : (std::vector<std::string>{"shared", "target"}));
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Root's link is followed for every user: root may put anything anywhere
// already. An ordinary user writes through a link of root's, in a folder all
// may write, to a file of his own.
TEST(AtomicFile, RootsLinkIsFollowedForAnOrdinaryUser) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "a link of root's for another user needs root; run the tests as root";
    ScratchDir dir;
    Unprivileged::LetIn();
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir("his", 0755), 0);
    ScratchDir::Write("his/his.txt", "old\n");
    ASSERT_EQ(::chown("his", Unprivileged::Uid, Unprivileged::Gid), 0);
    ASSERT_EQ(::chown("his/his.txt", Unprivileged::Uid, Unprivileged::Gid), 0);
    ASSERT_TRUE(SharedFolder::Make("shared", 0));
    ASSERT_TRUE(SharedFolder::Plant("shared/out.txt", dir.Path() + "/his/his.txt", 0));
    if (const std::string why = Unprivileged::CannotReach(); !why.empty()) GTEST_SKIP() << why;
    const std::string path = dir.Path() + "/shared/out.txt";
    EXPECT_EQ(Unprivileged::Run([&] {
                  std::string why;
                  return AtomicFile::Write(path, "new\n", {}, nullptr, &why) ? std::string() : why;
              }),
              "");
    EXPECT_EQ(ScratchDir::Read("his/his.txt"), "new\n");
    EXPECT_TRUE(IsLink("shared/out.txt"));
}

// A device, a FIFO or a socket, named directly or reached through a link the
// replace follows, is never replaced by a regular file: it is refused with the
// reason, and nothing is made.
TEST(AtomicFile, NoRegularFileTakesTheNameOfADeviceAFifoOrASocket) {
    std::string skipped;
    for (const char* kind : {"device", "FIFO", "socket"}) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (throughLink ? " through a link" : ""));
            ScratchDir dir;
            const std::string made = MakeNode(kind, "node");
            if (!made.empty()) {
                skipped += std::string(kind) + ": " + made + "; ";
                continue;
            }
            if (throughLink) {
                ASSERT_EQ(::symlink((dir.Path() + "/node").c_str(), "out.bin"), 0);
            }
            const std::string path = throughLink ? "out.bin" : "node";
            const std::string before = State({"node", "out.bin"});
            std::string why;
            errno = 0;
            EXPECT_FALSE(AtomicFile::Write(path, "new\n", {}, nullptr, &why));
            EXPECT_EQ(Reason(errno), Reason(AtomicFile::NotRegular));
            EXPECT_EQ(why, AtomicFile::NotRegularText);
            EXPECT_EQ(AtomicFile::RefusalOf(path), AtomicFile::NotRegularText);
            EXPECT_EQ(State({"node", "out.bin"}), before);
            EXPECT_EQ(Entries(".").size(), throughLink ? 2u : 1u);  // the node, the link
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A file written over keeps its access list (here one that names a user, so
// that the group bits hold its mask) and its other extended attributes, byte
// for byte: those of users and, written by root, the trusted ones.
TEST(AtomicFile, AReplaceKeepsTheAccessListAndTheExtendedAttributes) {
    ScratchDir dir;
    ScratchDir::Write("disk.st", "old");
    ASSERT_EQ(::chmod("disk.st", 0664), 0);
    if (!Attributes::Set("disk.st", Attributes::AccessList, Attributes::NamedUserList()))
        GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
    ASSERT_TRUE(Attributes::Set("disk.st", "user.origin", std::string("a\0b\xff", 4)));
    if (Unprivileged::Root()) {
        ASSERT_TRUE(Attributes::Set("disk.st", "trusted.ostra", "kept"));
    }
    const std::map<std::string, std::string> before = Attributes::Of("disk.st");
    ASSERT_EQ(before.size(), Unprivileged::Root() ? 3u : 2u);

    std::string why;
    ASSERT_TRUE(AtomicFile::Write("disk.st", "new", {}, nullptr, &why)) << why;
    EXPECT_EQ(ScratchDir::Read("disk.st"), "new");
    EXPECT_EQ(Attributes::Of("disk.st"), before);
    struct stat st {};
    ASSERT_EQ(::stat("disk.st", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// In a folder with a default access list every new file gets that list: a
// file written over keeps the list it had, or none when it had none, rather
// than the folder's, which would give user 1234 rights its owner did not.
TEST(AtomicFile, AReplaceGivesNoFileTheFoldersDefaultAccessList) {
    ScratchDir dir;
    fs::create_directory("folder");
    ScratchDir::Write("folder/plain.ini", "old");
    ScratchDir::Write("folder/listed.st", "old");
    ASSERT_EQ(::chmod("folder/plain.ini", 0640), 0);
    ASSERT_EQ(::chmod("folder/listed.st", 0664), 0);
    if (!Attributes::Set("folder/listed.st", Attributes::AccessList, Attributes::NamedUserList()))
        GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
    ASSERT_TRUE(Attributes::Set("folder", "system.posix_acl_default", Attributes::NamedUserList()));
    for (const char* file : {"folder/plain.ini", "folder/listed.st"}) {
        SCOPED_TRACE(file);
        const std::map<std::string, std::string> before = Attributes::Of(file);
        struct stat old {};
        ASSERT_EQ(::stat(file, &old), 0);
        std::string why;
        ASSERT_TRUE(AtomicFile::Write(file, "new", {}, nullptr, &why)) << why;
        EXPECT_EQ(Attributes::Of(file), before);
        struct stat st {};
        ASSERT_EQ(::stat(file, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, old.st_mode & 07777);
    }
}

// An access list that cannot be copied (in a user namespace that does not
// map the user it names) refuses the replace: the file keeps its bytes, its
// list and its attributes, nothing is left beside it, and the reason is given
// in words, or on standard error when the caller takes only errno.
TEST(AtomicFile, AnAccessListThatCannotBeCopiedLeavesTheFileAsItWas) {
    ScratchDir dir;
    ScratchDir::Write("disk.st", "old");
    ASSERT_EQ(::chmod("disk.st", 0664), 0);
    if (!Attributes::Set("disk.st", Attributes::AccessList, Attributes::NamedUserList()))
        GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
    ASSERT_TRUE(Attributes::Set("disk.st", "user.origin", "kept"));
    const std::map<std::string, std::string> before = Attributes::Of("disk.st");
    const std::string result = Unprivileged::InOwnUserNamespace([] {
        std::string why;
        errno = 0;
        const bool written = AtomicFile::Write("disk.st", "new", {}, nullptr, &why);
        const std::string told = StandardErrorOf([] { AtomicFile::Write("disk.st", "new"); });
        return (written ? std::string("written") : Reason(errno)) + "; " + why + "; " + told;
    });
    if (result.starts_with(Unprivileged::kNoUserNamespace)) GTEST_SKIP() << result;
    const std::string reason = std::string("its access list cannot be copied: ") + std::strerror(EINVAL);
    EXPECT_EQ(result, Reason(EINVAL) + "; " + reason + "; " + ProgramSays("cannot replace disk.st: ") + reason + "\n");
    EXPECT_EQ(ScratchDir::Read("disk.st"), "old");
    EXPECT_EQ(Attributes::Of("disk.st"), before);
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"disk.st"}));
}

// An attribute that the user may not set on the new file (one of the
// security space that root put there) is named on standard error, with the
// file; the replace goes on and keeps the others.
TEST(AtomicFile, AnAttributeTheUserMayNotSetIsNamedAndTheReplaceGoesOn) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "an attribute only root may set needs root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    ScratchDir dir;
    ScratchDir::Write("disk.st", "old");
    ASSERT_EQ(::chown("disk.st", Unprivileged::Uid, Unprivileged::Gid), 0);  // the user's own: replaced
    if (!Attributes::Set("disk.st", "security.ostra", "root's"))
        GTEST_SKIP() << "no attributes of the security space here: " << std::strerror(errno);
    ASSERT_TRUE(Attributes::Set("disk.st", "user.origin", "kept"));
    ASSERT_EQ(::chmod(".", 0777), 0);
    Unprivileged::LetIn();
    const std::string result = Unprivileged::Run([] {
        bool written = false;
        const std::string told = StandardErrorOf([&written] { written = AtomicFile::Write("disk.st", "new"); });
        return (written ? std::string("written") : Reason(errno)) + "; " + told;
    });
    EXPECT_EQ(result, "written; " + ProgramSays("cannot copy the extended attribute security.ostra of disk.st: ") +
                          std::string(std::strerror(EPERM)) + "\n");
    EXPECT_EQ(ScratchDir::Read("disk.st"), "new");
    EXPECT_EQ(Attributes::Of("disk.st"), (std::map<std::string, std::string>{{"user.origin", "kept"}}));
}

// A name as long as the folder allows is replaced: the temporary name beside
// it, the name and a suffix, is cut to fit.
TEST(AtomicFile, ANameAsLongAsTheFolderAllowsIsReplaced) {
    ScratchDir dir;
    const long limit = ::pathconf(".", _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    for (size_t length = size_t(limit) - 7; length <= size_t(limit); ++length) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".ini";
        ScratchDir::Write(name, "old\n");
        errno = 0;
        EXPECT_TRUE(AtomicFile::Write(name, "new\n")) << std::strerror(errno);
        EXPECT_EQ(ScratchDir::Read(name), "new\n");
        EXPECT_EQ(Entries("."), (std::vector<std::string>{name}));
        fs::remove(name);
    }
}

// Given the file that was loaded, a replace whose name has come to lead to
// another file writes nothing through it: it gives ChangedFile, and neither
// the file the name leads to nor the folder is touched. A link to the loaded
// file still leads to it.
struct SwapCase {
    const char* name;
    void (*swap)();
    bool written;
    std::vector<std::pair<std::string, std::string>> contents;  // file, read through links -> bytes
    std::vector<std::string> entries;
};

TEST(AtomicFile, ANameThatLeadsToAnotherFileThanTheOneLoadedIsNotWritten) {
    const std::vector<SwapCase> cases = {
        {"the name as it was", [] {}, true, {{"Ostra.ini", "new\n"}}, {"Ostra.ini"}},
        {"another file in its place",
         [] {
             ScratchDir::Write("other.ini", "other\n");
             fs::rename("other.ini", "Ostra.ini");
         },
         false,
         {{"Ostra.ini", "other\n"}},
         {"Ostra.ini"}},
        {"a link to another file in its place",
         [] {
             fs::rename("Ostra.ini", "kept.ini");
             ScratchDir::Write("other.ini", "other\n");
             fs::create_symlink("other.ini", "Ostra.ini");
         },
         false,
         {{"kept.ini", "old\n"}, {"other.ini", "other\n"}},
         {"Ostra.ini", "kept.ini", "other.ini"}},
        {"removed", [] { fs::remove("Ostra.ini"); }, false, {}, {}},
        {"a link to the loaded file in its place",
         [] {
             fs::rename("Ostra.ini", "kept.ini");
             fs::create_symlink("kept.ini", "Ostra.ini");
         },
         true,
         {{"kept.ini", "new\n"}},
         {"Ostra.ini", "kept.ini"}},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScratchDir::Write("Ostra.ini", "old\n");
        const int fd = ::open("Ostra.ini", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const AtomicFile::FileId loaded = AtomicFile::IdOf(fd);
        ::close(fd);
        ASSERT_TRUE(loaded.known);
        c.swap();
        ASSERT_TRUE(SetLongAgo("."));
        errno = 0;
        const bool written = AtomicFile::Write("Ostra.ini", "new\n", loaded);
        EXPECT_EQ(written ? "written" : Reason(errno), c.written ? "written" : Reason(AtomicFile::ChangedFile));
        for (const auto& [file, bytes] : c.contents) EXPECT_EQ(ScratchDir::Read(file), bytes) << file;
        EXPECT_EQ(Entries("."), c.entries);
        if (c.entries.size() > 1) {
            EXPECT_TRUE(IsLink("Ostra.ini"));
        }
        if (!c.written) {
            EXPECT_FALSE(ChangedSinceLongAgo(".")) << "a file was made in the folder";
        }
    }
}

// The temporary file of a replace, in a folder others may write, can have
// its name taken from it before the rename: renamed away or removed, and
// another file or a link put at its name. The replace then fails with
// ChangedFile and a reason that says where the file written went; the old
// file, the file at the temporary name and the one renamed away stay as they
// are, also once the replace is abandoned (as Replace abandons it).
TEST(AtomicFile, ATemporaryNameTakenBeforeTheRenameIsNeitherRenamedNorRemoved) {
    const struct {
        const char* name;
        const char* away;  // where the temporary file is renamed to; null: removed
        bool link;         // a link to it is put at its name, else a file of another's
        std::string why;   // TEMP: the temporary name
        std::vector<std::pair<std::string, std::string>> contents;  // file, read through links -> bytes
    } cases[] = {
        {"renamed in its folder, another file at its name", "moved", false,
         "another file took the name of the temporary file TEMP; the file written is now moved",
         {{"Ostra.ini", "old\n"}, {"TEMP", "another's\n"}, {"moved", "new\n"}}},
        {"renamed in its folder, a link to it at its name", "moved", true,
         "another file took the name of the temporary file TEMP; the file written is now moved",
         {{"Ostra.ini", "old\n"}, {"TEMP", "new\n"}, {"moved", "new\n"}}},
        {"removed, another file at its name", nullptr, false,
         "another file took the name of the temporary file TEMP; the file written was removed",
         {{"Ostra.ini", "old\n"}, {"TEMP", "another's\n"}}},
    };
    const auto withTemp = [](std::string text, const std::string& temp) {
        for (size_t at; (at = text.find("TEMP")) != std::string::npos;) text.replace(at, 4, temp);
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScratchDir::Write("Ostra.ini", "old\n");
        AtomicFile::PendingReplace pending;
        AtomicFile::OpenFolder folder;
        std::string opened;
        ASSERT_TRUE(folder.Open("Ostra.ini", opened)) << opened;
        ASSERT_TRUE(AtomicFile::BeginReplace(folder, pending)) << std::strerror(errno);
        ASSERT_TRUE(AtomicFile::WriteAll(pending.fd, "new\n"));
        const std::string temp = pending.temp;
        // The last look at the target's name comes before the one at the
        // temporary name: the name is taken from it in between.
        const AtomicFile::NameCheck takeTheName = [&c, &temp](std::string&) {
            const int gone = c.away != nullptr ? ::rename(temp.c_str(), c.away) : ::unlink(temp.c_str());
            const bool put = c.link ? ::symlink(c.away, temp.c_str()) == 0
                                    : (ScratchDir::Write(temp, "another's\n"), ScratchDir::Exists(temp));
            return gone == 0 && put ? 0 : EIO;
        };
        std::string why;
        errno = 0;
        const AtomicFile::ReplaceResult result = AtomicFile::FinishReplace(pending, takeTheName, why);
        const int error = errno;
        AtomicFile::AbandonReplace(pending);
        EXPECT_EQ(result, AtomicFile::ReplaceResult::Failed);
        EXPECT_EQ(Reason(error), Reason(AtomicFile::ChangedFile));
        EXPECT_EQ(why, withTemp(c.why, temp));
        for (const auto& [file, bytes] : c.contents) EXPECT_EQ(ScratchDir::Read(withTemp(file, temp)), bytes) << file;
        std::vector<std::string> entries;
        for (const auto& [file, bytes] : c.contents) entries.push_back(withTemp(file, temp));
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(Entries("."), entries);
        EXPECT_EQ(IsLink(temp), c.link);
    }
}

// The replace made step by step, as a movie makes it, with no look of the
// caller's at the name before the rename: a file put at the name between the
// replace's start and its end is not the file whose permissions the new one
// is to get, and is not replaced. The replace fails with the reason, that
// file keeps its bytes, owner and mode, and no temporary file is left once
// the replace is abandoned. A file taken away from the name is not made
// again there either.
TEST(AtomicFile, AFilePutAtTheNameDuringAStepByStepReplaceIsNotReplaced) {
    const struct {
        const char* name;
        const char* aside;  // where the old file was moved to, else null: renamed over
        bool another;       // another file is put at the name
        const char* why;
    } cases[] = {
        {"another file renamed over it", nullptr, true, "another file took the name of the file being replaced"},
        {"moved aside, and another file made at its name", "kept.ini", true,
         "another file took the name of the file being replaced"},
        {"moved aside, nothing at its name", "kept.ini", false, "the file being replaced is no longer at its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScratchDir::Write("Ostra.ini", "old\n");
        ASSERT_EQ(::chmod("Ostra.ini", 0640), 0);
        AtomicFile::OpenFolder folder;
        std::string why;
        ASSERT_TRUE(folder.Open("Ostra.ini", why)) << why;
        AtomicFile::PendingReplace pending;
        ASSERT_TRUE(AtomicFile::BeginReplace(folder, pending, &why)) << why;
        ASSERT_TRUE(AtomicFile::WriteAll(pending.fd, "new\n"));
        if (c.aside != nullptr) {
            ASSERT_EQ(::rename("Ostra.ini", c.aside), 0);
        }
        if (c.another) {
            ScratchDir::Write("other.ini", "another file\n");
            ASSERT_EQ(::chmod("other.ini", 0604), 0);
            ASSERT_EQ(::rename("other.ini", "Ostra.ini"), 0);
        }
        const std::string before = Fingerprint("Ostra.ini");
        errno = 0;
        const AtomicFile::ReplaceResult result = AtomicFile::FinishReplace(pending, {}, why);
        const int error = errno;
        AtomicFile::AbandonReplace(pending);
        EXPECT_EQ(result, AtomicFile::ReplaceResult::Failed);
        EXPECT_EQ(Reason(error), Reason(AtomicFile::ChangedFile));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(Fingerprint("Ostra.ini"), before);
        std::vector<std::string> entries;
        if (c.another) entries.push_back("Ostra.ini");
        if (c.aside != nullptr) {
            EXPECT_EQ(ScratchDir::Read(c.aside), "old\n");
            entries.push_back(c.aside);
        }
        EXPECT_EQ(Entries("."), entries);
    }
}

// In a user namespace that maps only the user's own id, a file whose owner
// the namespace does not map cannot be given back to that owner (fchown
// gives EINVAL): it is written into instead, and stays that owner's.
TEST(AtomicFile, AnOwnerTheUserNamespaceDoesNotMapStillSaves) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "giving a file to another user needs root; run the tests as root";
    ScratchDir dir;
    ScratchDir::Write("disk.st", "old");
    ASSERT_EQ(::chown("disk.st", Unprivileged::Uid, Unprivileged::Gid), 0);
    ASSERT_EQ(::chmod("disk.st", 0666), 0);  // writable for the namespace's root as for anyone
    const std::string result = Unprivileged::InOwnUserNamespace([] {
        errno = 0;
        return AtomicFile::Write("disk.st", "new") ? std::string() : std::strerror(errno);
    });
    if (result.starts_with(Unprivileged::kNoUserNamespace)) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
    EXPECT_EQ(ScratchDir::Read("disk.st"), "new");
    struct stat st {};
    ASSERT_EQ(::stat("disk.st", &st), 0);
    EXPECT_EQ(st.st_uid, Unprivileged::Uid);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"disk.st"}));
}

// The attribute flags of a file (chattr's), set and taken off again when the
// object goes, so that the test's folder can be removed; setting them needs
// root and a file system that keeps them.
class FileFlags {
public:
    FileFlags(const std::string& path, int flags) : path_(path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int now = 0;
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &now) != 0) {
            why_ = std::string("cannot read the attribute flags of ") + path + ": " + std::strerror(errno);
        } else {
            int with = now | flags;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &with) != 0)
                why_ = std::string("cannot set attribute flags here (chattr): ") + std::strerror(errno);
            else
                set_ = flags;
        }
        if (fd >= 0) ::close(fd);
    }
    ~FileFlags() {
        if (set_ == 0) return;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int now = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0) {
            now &= ~set_;
            ::ioctl(fd, FS_IOC_SETFLAGS, &now);
        }
        if (fd >= 0) ::close(fd);
    }
    FileFlags(const FileFlags&) = delete;
    FileFlags& operator=(const FileFlags&) = delete;
    const std::string& Why() const { return why_; }

private:
    std::string path_;
    std::string why_;
    int set_ = 0;
};

// A file that takes no write over its bytes, or lies in a folder that lets
// no file in it be replaced, is not written at all, and says why: its bytes
// stay, and nothing is left beside it (no temporary file on every run).
TEST(AtomicFile, AnAppendOnlyOrImmutableFileOrFolderIsNotWritten) {
    struct {
        const char* name;
        bool onFolder;
        int flag;
        const char* why;
    } const cases[] = {
        {"an append-only file", false, FS_APPEND_FL, AtomicFile::AppendOnlyText},
        {"an immutable file", false, FS_IMMUTABLE_FL, AtomicFile::ImmutableText},
        {"a file in an append-only folder", true, FS_APPEND_FL, AtomicFile::AppendOnlyFolderText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directory("folder");
        ScratchDir::Write("folder/disk.st", "old");
        const FileFlags flags(c.onFolder ? "folder" : "folder/disk.st", c.flag);
        if (!flags.Why().empty()) GTEST_SKIP() << flags.Why();
        const AtomicFile::WayChoice way = AtomicFile::ChooseWay("folder/disk.st");
        EXPECT_EQ(way.way, AtomicFile::Way::None);
        EXPECT_EQ(way.why, c.why);
        std::string why;
        errno = 0;
        EXPECT_FALSE(AtomicFile::Write("folder/disk.st", "new", {}, nullptr, &why));
        EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(ScratchDir::Read("folder/disk.st"), "old");
        EXPECT_EQ(Entries("folder"), (std::vector<std::string>{"disk.st"}));
    }
}

// What is loaded from a file: its id before the read, and the bytes read.
AtomicFile::FileId Load(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const AtomicFile::FileId id = AtomicFile::IdOf(fd);
    std::string bytes;
    AtomicFile::ReadAll(fd, bytes);
    ::close(fd);
    return AtomicFile::Remember(id, bytes);
}

// Another program's write into a file that was loaded is noticed even when
// size and time do not show it: the time set back afterwards (cp -p, rsync
// -t, touch -d), or a write in the same second on a file system that keeps
// whole seconds. Its bytes stay, and the write-back says why.
TEST(AtomicFile, AnotherProgramsWriteIsNoticedWhateverTheTimesSay) {
    struct {
        const char* name;
        bool wholeSeconds;
        bool setTimeBack;
        bool outsideWrite;
    } const cases[] = {
        {"no outside write", false, false, false},
        {"an outside write, the time set back", false, true, true},
        {"an outside write in the same second, whole-second times", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::optional<WholeSecondTimes> seconds;
        std::string folder = ".";
        if (c.wholeSeconds) {
            seconds.emplace();
            if (!seconds->Why().empty()) GTEST_SKIP() << seconds->Why();
            folder = seconds->Path();
        }
        const std::string file = folder + "/disk.st";
        AtomicFile::FileId loaded;
        struct stat before {};
        // The outside write must fall in the second of the last change.
        for (int attempt = 0; attempt < 5; ++attempt) {
            ScratchDir::Write(file, "old contents");
            loaded = Load(file);
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
            if (c.outsideWrite) ScratchDir::Write(file, "OLD CONTENTS");
            if (c.setTimeBack) {
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
            }
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            if (AtomicFile::ModifiedNs(after) == AtomicFile::ModifiedNs(before)) break;
        }
        ASSERT_TRUE(loaded.known);
        std::string why;
        errno = 0;
        const bool written = AtomicFile::Write(file, "new contents", loaded, nullptr, &why);
        if (!c.outsideWrite) {
            EXPECT_TRUE(written) << why;
            EXPECT_EQ(ScratchDir::Read(file), "new contents");
            continue;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(errno, AtomicFile::ModifiedFile);
        EXPECT_EQ(why, AtomicFile::ModifiedText);
        EXPECT_EQ(ScratchDir::Read(file), "OLD CONTENTS");
    }
}

// The changes that cannot go to their file go to a new one beside it, named
// after it, holding exactly them, open to its maker alone; each keeps its
// own name, never over a file that is there; a folder that takes no new file
// sends it to the working folder, and where neither takes one none is made.
TEST(AtomicFile, ChangesThatCannotGoToTheirFileAreKeptBesideIt) {
    ScratchDir dir;
    fs::create_directory("disks");
    ScratchDir::Write("disks/game.st", "old");
    const std::string first = AtomicFile::KeepBeside("disks/game.st", "changes 1");
    const std::string second = AtomicFile::KeepBeside("disks/game.st", "changes 2");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::string& kept : {first, second}) {
        EXPECT_TRUE(kept.starts_with("disks/game.unsaved-")) << kept;
        EXPECT_TRUE(kept.ends_with(".st")) << kept;
        struct stat st {};
        ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u) << kept;
    }
    EXPECT_EQ(ScratchDir::Read(first), "changes 1");
    EXPECT_EQ(ScratchDir::Read(second), "changes 2");
    EXPECT_EQ(ScratchDir::Read("disks/game.st"), "old");

    if (!Unprivileged::Root()) GTEST_SKIP() << "a folder that takes no new file, for root too, needs root (chattr +i)";
    const FileFlags closed("disks", FS_IMMUTABLE_FL);
    if (!closed.Why().empty()) GTEST_SKIP() << closed.Why();
    const std::string elsewhere = AtomicFile::KeepBeside("disks/game.st", "changes 3");
    EXPECT_TRUE(elsewhere.starts_with(fs::current_path().string() + "/game.unsaved-")) << elsewhere;
    EXPECT_EQ(ScratchDir::Read(elsewhere), "changes 3");
    const FileFlags alsoClosed(".", FS_IMMUTABLE_FL);
    ASSERT_EQ(alsoClosed.Why(), "");
    std::string why;
    EXPECT_EQ(AtomicFile::KeepBeside("disks/game.st", "changes 4", &why), "");
    EXPECT_EQ(why, std::string("beside it: ") + std::strerror(EPERM) + "; in the working folder: " + std::strerror(EPERM));
}

// An access list that shuts the file's group out (group::--- with the mask
// rw-, so that the mode's group bits read rw-), or a folder's default list
// that would let a group read a new file that the old one's mode kept from
// it: a member of that group never opens the new file, at any point of the
// write-back, nor the old one. The member looks at every name in the folder
// as fast as it can while the file is written over many times.
TEST(AtomicFile, TheNewFileIsNeverOpenToAGroupTheOldOneShutOut) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "a member of a group, as another user, needs root";
    const std::string unreachable = Unprivileged::CannotReach();
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    constexpr gid_t Group = 65530;
    // Owner rw-, the group ---, the mask rw-, others ---.
    const std::string shutOut = Attributes::List({{0x01, 6, ~0u}, {0x04, 0, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}});
    // Owner rw-, the group ---, group 65530 r--, the mask rw-, others ---.
    const std::string groupMayRead =
        Attributes::List({{0x01, 6, ~0u}, {0x04, 0, ~0u}, {0x08, 4, Group}, {0x10, 6, ~0u}, {0x20, 0, ~0u}});
    struct {
        const char* name;
        gid_t fileGroup;
        mode_t mode;
        bool fileList;  // the file has shutOut, else none
        bool folderDefault;  // the folder's default list is groupMayRead
    } const cases[] = {
        {"the file's list shuts its group out", Group, 0660, true, false},
        {"the folder's default list opens new files to a group", 0, 0640, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(::chmod(".", 0755), 0);
        Unprivileged::LetIn();
        fs::create_directory("folder");
        ASSERT_EQ(::chmod("folder", 0755), 0);
        const std::string old(4 << 20, 'o');
        ScratchDir::Write("folder/disk.st", old);
        ASSERT_EQ(::chown("folder/disk.st", 0, c.fileGroup), 0);
        ASSERT_EQ(::chmod("folder/disk.st", c.mode), 0);
        if (c.fileList && !Attributes::Set("folder/disk.st", Attributes::AccessList, shutOut))
            GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
        if (c.folderDefault && !Attributes::Set("folder", "system.posix_acl_default", groupMayRead))
            GTEST_SKIP() << "no default access lists on this file system: " << std::strerror(errno);
        const auto before = Attributes::Of("folder/disk.st");

        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const std::string folder = fs::absolute("folder").string();
        std::fflush(nullptr);
        const pid_t member = ::fork();
        ASSERT_GE(member, 0);
        if (member == 0) {
            ::close(ends[0]);
            static volatile sig_atomic_t stop = 0;
            ::signal(SIGUSR1, [](int) { stop = 1; });
            const gid_t groups[] = {Group};
            std::string seen;
            if (::setgroups(1, groups) != 0 || ::setgid(Unprivileged::Gid) != 0 || ::setuid(Unprivileged::Uid) != 0)
                seen = std::string("cannot become a member of the group: ") + std::strerror(errno);
            long looked = 0, others = 0;
            while (seen.empty() && !stop) {
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(folder, ec)) {
                    if (e.path().filename() == "disk.st") ++looked;
                    else ++others;
                    const int fd = ::open(e.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        seen = "opened " + e.path().filename().string();
                        ::close(fd);
                        break;
                    }
                }
            }
            if (seen.empty()) seen = "looked " + std::to_string(looked > 0) + " others " + std::to_string(others);
            ssize_t unused = ::write(ends[1], seen.data(), seen.size());
            (void)unused;
            ::_exit(0);
        }
        ::close(ends[1]);
        std::string why;
        bool allWritten = true;
        for (int n = 0; n < 40 && allWritten; ++n) {
            allWritten = AtomicFile::Write("folder/disk.st", std::string(4 << 20, char('a' + n % 26)), {}, nullptr, &why);
            pollfd ready = {ends[0], POLLIN, 0};
            if (::poll(&ready, 1, 0) > 0) break;  // the member got in, or could not start
        }
        ::kill(member, SIGUSR1);
        ::waitpid(member, nullptr, 0);
        std::string seen;
        char buf[256];
        ssize_t got;
        while ((got = ::read(ends[0], buf, sizeof buf)) > 0) seen.append(buf, size_t(got));
        ::close(ends[0]);
        std::printf("the member: %s\n", seen.c_str());
        EXPECT_TRUE(seen.starts_with("looked 1 ")) << seen;
        EXPECT_TRUE(allWritten) << why;
        EXPECT_EQ(Attributes::Of("folder/disk.st"), before);
        struct stat st {};
        ASSERT_EQ(::stat("folder/disk.st", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_gid, c.fileGroup);
    }
}

}  // namespace
