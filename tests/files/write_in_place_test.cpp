// The write into the file itself, for a file no new file may take the place
// of: a single file bound over a name, and another user's file that a group
// member writes back. It keeps the file (its inode, owner, group, mode and
// access list) and leaves nothing beside it; a disk too full for the file to
// grow fails the write before a byte is written over, and one too full for a
// copy of the old contents lets a write that needs no room go on, saying so;
// a kill at any step leaves the old contents whole, in the file or in the
// copy beside it.
#include "files/write_in_place.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "tests/mounts.h"
#include "tests/attributes.h"
#include "tests/config/scratch_dir.h"
#include "tests/full_tmpfs.h"
#include "tests/shared_folder.h"
#include "tests/standard_error.h"
#include "tests/test_dir.h"
#include "tests/unprivileged.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Reason(int error) { return error == 0 ? "none" : std::strerror(error); }

struct stat StatOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) st.st_ino = 0;
    return st;
}

// The file as it was read, with its contents, as a write-back knows it.
AtomicFile::FileId Loaded(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const AtomicFile::FileId id = AtomicFile::Remember(AtomicFile::IdOf(fd), ScratchDir::Read(path));
    ::close(fd);
    return id;
}

std::string WayName(AtomicFile::Way way) {
    switch (way) {
        case AtomicFile::Way::Replace: return "replaced";
        case AtomicFile::Way::InPlace: return "written into itself";
        case AtomicFile::Way::None: return "not written";
    }
    return "?";
}

// A single file bound over a name (as into a container) cannot be renamed
// over: it is written into itself, whether it grows or shrinks and wherever
// its source lies. The name still leads to the same file, the source holds
// the new bytes, and nothing is left beside either.
struct BindCase {
    const char* name;
    bool sourceElsewhere;  // the source on a file system of its own
    std::string old, next;
};

TEST(WriteInPlace, AFileBoundOverANameIsWrittenIntoItself) {
    const std::vector<BindCase> cases = {
        {"as long as before", false, "old contents", "new contents"},
        {"growing", false, "old", "new and longer contents"},
        {"shrinking", false, "old and longer contents", "new"},
        {"its source on another file system", true, "old", "new and longer contents"},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::optional<FullTmpfs> other;
        if (c.sourceElsewhere) {
            other.emplace(1 << 20);
            if (!other->Mounted()) GTEST_SKIP() << other->Why();
        }
        const std::string source = other ? other->File("source.st") : dir.Path() + "/source.st";
        const std::string disk = dir.Path() + "/disk.st";
        ScratchDir::Write(source, c.old);
        const BoundFile bound(source, disk);
        if (!bound.Bound()) GTEST_SKIP() << bound.Why();
        const struct stat before = StatOf(source);

        EXPECT_EQ(WayName(AtomicFile::ChooseWay(disk).way), WayName(AtomicFile::Way::InPlace));
        std::string why;
        EXPECT_TRUE(AtomicFile::Write(disk, c.next, Loaded(disk), nullptr, &why)) << Reason(errno) << ": " << why;
        const struct stat after = StatOf(disk);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the name leads to another file";
        EXPECT_EQ(after.st_dev, before.st_dev) << "the name leads to another file";
        EXPECT_EQ(ScratchDir::Read(source), c.next);
        if (c.sourceElsewhere) {
            EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"disk.st"}));
            EXPECT_EQ(Entries(other->Path()), (std::vector<std::string>{"source.st"}));
        } else {
            EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"disk.st", "source.st"}));
        }
    }
}

// Makes a child (root) the user uid of group gid and of the supplementary
// groups given; empty when done, else why not.
std::function<std::string()> Become(uid_t uid, gid_t gid, std::vector<gid_t> groups) {
    return [=] {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            return "cannot become uid " + std::to_string(uid) + ": " + std::strerror(errno);
        return std::string();
    };
}

// The access list "user 1234 may read, the group may read and write, the
// mask lets both read and write, others nothing", for a file of mode 0660.
std::string GroupWritableList() {
    return Attributes::List({{0x01, 6, ~0u}, {0x02, 4, 1234}, {0x04, 6, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}});
}

// A group member writing back another user's file of their group (mode
// 0660, with or without an access list), in a folder all may write, sticky
// or not, could give no new file that owner: the file is written into
// itself and stays as it was in all but its bytes, its owner's to read and
// write, with nothing left beside it.
struct GroupCase {
    const char* name;
    mode_t folderMode;
    bool accessList;
};

constexpr gid_t kGroup = 65530;  // the group the file is shared in

TEST(WriteInPlace, AGroupMembersWriteLeavesTheFileAsItWas) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "files of several users need root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    const GroupCase cases[] = {
        {"in a folder all may write", 0777, false},
        {"in a shared folder", 01777, false},
        {"with an access list, in a folder all may write", 0777, true},
        {"with an access list, in a shared folder", 01777, true},
    };
    std::string skipped;
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(::chmod(".", 0755), 0);
        Unprivileged::LetIn();
        const std::string folder = dir.Path() + "/folder";
        const std::string disk = folder + "/disk.st";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ScratchDir::Write(disk, "old");
        ASSERT_EQ(::chown(disk.c_str(), SharedFolder::Stranger, kGroup), 0);
        ASSERT_EQ(::chmod(disk.c_str(), 0660), 0);
        if (c.accessList && !Attributes::Set(disk, Attributes::AccessList, GroupWritableList())) {
            skipped += std::string(c.name) + ": no access lists on this file system: " + std::strerror(errno) + "; ";
            continue;
        }
        const struct stat before = StatOf(disk);
        const std::map<std::string, std::string> attributes = Attributes::Of(disk);

        const std::string result = Unprivileged::InChild(Become(Unprivileged::Uid, Unprivileged::Gid, {kGroup}), [&] {
            const std::string way = WayName(AtomicFile::ChooseWay(disk).way);
            std::string why;
            errno = 0;
            const bool written = AtomicFile::Write(disk, "new", Loaded(disk), nullptr, &why);
            return way + "; " + (written ? std::string("written") : Reason(errno) + ": " + why);
        });
        EXPECT_EQ(result, WayName(AtomicFile::Way::InPlace) + "; written");
        EXPECT_EQ(ScratchDir::Read(disk), "new");
        const struct stat after = StatOf(disk);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Attributes::Of(disk), attributes);
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"disk.st"}));
        // Its owner still reads and writes it.
        const std::string owner =
            Unprivileged::InChild(Become(SharedFolder::Stranger, SharedFolder::Stranger, {}), [&] {
                const int fd = ::open(disk.c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0) return std::string("open: ") + std::strerror(errno);
                char buf[8] = {};
                const bool ok = ::pread(fd, buf, sizeof buf, 0) == 3 && std::string(buf) == "new" &&
                                ::pwrite(fd, "own", 3, 0) == 3;
                ::close(fd);
                return ok ? std::string() : "read '" + std::string(buf) + "', " + std::strerror(errno);
            });
        EXPECT_EQ(owner, "");
        EXPECT_EQ(ScratchDir::Read(disk), "own");
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A disk that runs full. A file that grows past the room left fails before
// a byte of it is written over: errno ENOSPC, the reason naming the file,
// the old bytes whole, nothing left beside it. Where not even the copy of
// its old contents fits, a write that needs no more room goes on without
// one, and standard error says so. The file is another user's, written by
// uid 65534, or bound over its name, written by root.
struct FullCase {
    const char* name;
    bool bound;
    size_t oldSize, newSize;
    size_t room;  // what is left on the disk besides the file
    bool written;
};

constexpr size_t kKB = 1024;

TEST(WriteInPlace, AFullDiskLeavesTheOldContentsWhole) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "a full disk and files of other users need root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    // The copy of 16 KB fits in 24 KB; the 48 KB more of the grown file do not.
    const FullCase cases[] = {
        {"another user's file growing past the room", false, 16 * kKB, 64 * kKB, 24 * kKB, false},
        {"a bound file growing past the room", true, 16 * kKB, 64 * kKB, 24 * kKB, false},
        {"another user's file growing, no room for the copy", false, 16 * kKB, 64 * kKB, 0, false},
        {"another user's file as long as before, no room for the copy", false, 16 * kKB, 16 * kKB, 0, true},
        {"a bound file shrinking, no room for the copy", true, 16 * kKB, 8 * kKB, 0, true},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.name);
        Unprivileged::LetIn();
        FullTmpfs disk(256 * kKB);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        const std::string file = disk.File("disk.st");
        const std::string source = c.bound ? disk.File("source.st") : file;
        std::string old(c.oldSize, '\0');
        for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + i % 26);
        ScratchDir::Write(source, old);
        std::optional<BoundFile> bound;
        if (c.bound) {
            bound.emplace(source, file);
            if (!bound->Bound()) GTEST_SKIP() << bound->Why();
        } else {
            ASSERT_EQ(::chown(file.c_str(), SharedFolder::Stranger, SharedFolder::Stranger), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        }
        ASSERT_TRUE(disk.Fill(c.room));
        const std::vector<std::string> entries = Entries(disk.Path());

        const std::string next(c.newSize, 'N');
        auto body = [&] {
            std::string why;
            bool written = false;
            errno = 0;
            const std::string told =
                StandardErrorOf([&] { written = AtomicFile::Write(file, next, Loaded(file), nullptr, &why); });
            const int error = errno;
            return (written ? std::string("written") : Reason(error) + (why.find(file) != std::string::npos
                                                                            ? ", the file named"
                                                                            : ", the file not named: " + why)) +
                   "; told: " + told;
        };
        const std::string noCopy = c.room == 0 ? "ostra: no copy of the old contents of " + file +
                                                     " could be made before it is written into: " +
                                                     std::strerror(ENOSPC) + "\n"
                                               : "";
        EXPECT_EQ(c.bound ? body() : Unprivileged::Run(body),
                  (c.written ? std::string("written") : Reason(ENOSPC) + ", the file named") + "; told: " + noCopy);
        EXPECT_TRUE(ScratchDir::Read(source) == (c.written ? next : old)) << "the file holds neither its old bytes "
                                                                             "nor its new ones";
        EXPECT_EQ(Entries(disk.Path()), entries);
    }
}

// A kill at any step of the write leaves the old contents whole: in the
// file, or in the copy beside it, which is never a part of them. The child
// writing is traced, and killed as it enters the call of a step; a write it
// cuts in two first (a short write, as the system may give) is killed at
// the second part.
struct KillCase {
    const char* name;
    long call;       // the system call killed at
    bool intoCopy;   // made on a new file beside the file (the copy), else on the file
    bool cut;        // the first such call cut to half its length
    bool copied;     // the copy was whole by then
    const char* file;  // what the file holds then: "old", "new" or "part new, part old"
};

constexpr size_t kMB = 1024 * 1024;

std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string FileOfDescriptor(pid_t pid, uint64_t fd) {
    char link[4096];
    const std::string at = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, size_t(n)) : std::string();
}

// Runs WriteInPlace of bytes into target in a traced child and kills it as
// it enters c.call on the file or on a new file beside it (whatever its name
// while it is written); empty when it was killed there, else what happened.
std::string KillMidWrite(const KillCase& c, const std::string& target, const std::string& bytes) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        std::string why;
        AtomicFile::WriteInPlace(target, bytes, {}, nullptr, why);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return "the child did not stop to be traced";
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::string("cannot trace the child: ") + std::strerror(errno);
    }
    const std::string folder = AtomicFile::FolderOf(target) + "/";
    int seen = 0;
    int pass = 0;  // a signal the child stopped at, passed on
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(intptr_t(pass))) != 0) break;
        pass = 0;
        if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info {};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) break;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || long(info.entry.nr) != c.call) continue;
        const std::string file = FileOfDescriptor(child, info.entry.args[0]);
        if (file.empty() || (c.intoCopy ? file == target || !file.starts_with(folder) : file != target)) continue;
        if (c.cut && ++seen == 1) {
#if defined(__x86_64__)
            user_regs_struct regs {};
            ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
            regs.rdx /= 2;  // the length asked for
            ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
            continue;
#endif
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return {};
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return "the child was not killed at its call: it " +
           (WIFEXITED(status) ? "ended with " + std::to_string(WEXITSTATUS(status)) : std::string("was lost"));
}

// "old", "new", "part new, part old" (the new bytes up to a point, the old
// ones after it), or "neither".
std::string Holds(const std::string& bytes, const std::string& old, const std::string& next) {
    if (bytes == old) return "old";
    if (bytes == next) return "new";
    if (bytes.size() != old.size() && bytes.size() != next.size()) return "neither";
    size_t at = 0;
    while (at < bytes.size() && at < next.size() && bytes[at] == next[at]) ++at;
    return at > 0 && at < old.size() && bytes.compare(at, std::string::npos, old, at) == 0 ? "part new, part old"
                                                                                         : "neither";
}

TEST(WriteInPlace, AKillMidWriteLeavesTheOldContentsWhole) {
    const std::vector<KillCase> cases = {
        {"while the copy is written", SYS_write, true, true, false, "old"},
        {"while the copy goes to the disk", SYS_fsync, true, false, false, "old"},
        {"halfway through the write into the file", SYS_pwrite64, false, true, true, "part new, part old"},
        {"while the new contents go to the disk", SYS_fsync, false, false, true, "new"},
    };
    const std::string old = Pattern(8 * kMB, 1);
    const std::string next = Pattern(12 * kMB, 2);  // longer: room is taken first
    std::string skipped;
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
#if !defined(__x86_64__)
        if (c.cut) {
            skipped += std::string(c.name) + ": a write is cut short only on x86-64; ";
            continue;
        }
#endif
        // Its real path, as the system names the files the child has open.
        const std::string folder = fs::canonical(TestDir::MakeFolder()).string();
        const std::string disk = folder + "/disk.st";
        ScratchDir::Write(disk, old);
        const std::string killed = KillMidWrite(c, disk, next);
        if (killed.starts_with("cannot trace")) GTEST_SKIP() << killed;
        ASSERT_EQ(killed, "");
        EXPECT_EQ(Holds(ScratchDir::Read(disk), old, next), c.file);
        // Every copy beside the file holds the old contents whole (a kill
        // may leave a temporary file, as it may at a replace); once one was
        // made in full, it is there.
        int whole = 0;
        for (const std::string& name : Entries(folder)) {
            if (!name.starts_with(std::string("disk.st") + AtomicFile::BackupTag)) continue;
            SCOPED_TRACE(name);
            const std::string copy = ScratchDir::Read(folder + "/" + name);
            whole += copy == old;
            EXPECT_TRUE(copy == old) << "the copy holds " << copy.size() << " bytes, "
                                     << (old.starts_with(copy) ? "the start of the old contents" : "not the old contents");
        }
        if (c.copied) {
            EXPECT_EQ(whole, 1) << "no whole copy of the old contents beside the file";
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
