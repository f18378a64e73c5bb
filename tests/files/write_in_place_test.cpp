// The write into the file itself, for a file no new file may take the place
// of: a single file bound over a name, and another user's file that a group
// member writes back. It keeps the file (its inode, owner, group, mode and
// access list) and leaves nothing beside it; a disk too full for every byte
// of it (a sparse file's holes too) fails the write before a byte is written
// over, and one too full for a copy of the old contents has the new ones
// kept first; a kill at any step leaves a whole copy, in the file or beside
// it, one its owner may read; another program's write made meanwhile is not
// written over; a write the system takes a part at a time ends whole; a
// failure says what it left; and a file straight under the root folder is
// written as any other.
#include "files/write_in_place.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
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
#include "tests/files/folder_checks.h"
#include "tests/full_tmpfs.h"
#include "tests/shared_folder.h"
#include "tests/standard_error.h"
#include "tests/test_dir.h"
#include "tests/unprivileged.h"
#include "tests/working_folder.h"

namespace {

namespace fs = std::filesystem;

// The write into the file that path ends at, in the folder opened on it.
bool WriteInPlaceAt(const std::string& path, std::string_view bytes, const AtomicFile::FileId& loaded,
                    AtomicFile::FileId* written, std::string& why, AtomicFile::WriteLeft* left = nullptr) {
    AtomicFile::OpenFolder folder;
    if (!folder.Open(path, why)) return false;
    return AtomicFile::WriteInPlace(folder, bytes, loaded, written, why, left);
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) st.st_ino = 0;
    return st;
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

// A disk that runs full. The room for every byte of the new contents is
// taken before one is written, the holes of a sparse file too: where it is
// not there, nothing is written and the reason names the file and says so.
// Where not even the copy of the old contents fits, the new contents are
// first kept in a file of their own in the working folder, named to the
// caller, and only then written; where that cannot be made either, nothing
// is. Whatever happens, the file holds its old bytes or its new ones whole,
// and nothing is left beside it. The file is another user's, written by
// uid 65534, or bound over its name, written by root.
struct FullCase {
    const char* name;
    bool bound;
    bool sparse;  // the old file has data only in its first and last 4 KB
    size_t oldSize, newSize;
    size_t room;          // what is left on the disk besides the file
    bool workingFolder;   // the working folder takes a new file
    const char* holds;    // what the file holds after: "old" or "new"
    bool newKept;         // the new contents are in a file of their own, named
};

constexpr size_t kKB = 1024;

TEST(WriteInPlace, AFullDiskLeavesTheFileWholeOldOrWholeNew) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "a full disk and files of other users need root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    // The copy of 16 KB fits in 24 KB; the 48 KB more of the grown file do
    // not. A sparse file of 64 KB holds 8 KB: its copy needs 64, its holes 56.
    const FullCase cases[] = {
        {"another user's file growing past the room", false, false, 16 * kKB, 64 * kKB, 24 * kKB, true, "old", false},
        {"a bound file growing past the room", true, false, 16 * kKB, 64 * kKB, 24 * kKB, true, "old", false},
        {"another user's file growing, no room for the copy", false, false, 16 * kKB, 64 * kKB, 0, true, "old", true},
        {"another user's file as long as before, no room for the copy", false, false, 16 * kKB, 16 * kKB, 0, true,
         "new", false},
        {"no room for the copy, nor in the working folder", false, false, 16 * kKB, 16 * kKB, 0, false, "old", false},
        {"a bound file shrinking, no room for the copy", true, false, 16 * kKB, 8 * kKB, 0, true, "new", false},
        {"a sparse file, no room for its holes", false, true, 64 * kKB, 64 * kKB, 24 * kKB, true, "old", true},
        {"a bound sparse file, no room for its holes", true, true, 64 * kKB, 64 * kKB, 24 * kKB, true, "old", true},
        {"a sparse file with room for its holes but not for a copy", false, true, 64 * kKB, 64 * kKB, 60 * kKB, true,
         "new", false},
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
        if (c.sparse) {
            std::fill(old.begin() + 4 * kKB, old.end() - 4 * kKB, '\0');
            const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, old.data(), 4 * kKB, 0), ssize_t(4 * kKB));
            ASSERT_EQ(::pwrite(fd, old.data() + old.size() - 4 * kKB, 4 * kKB, off_t(old.size() - 4 * kKB)),
                      ssize_t(4 * kKB));
            ::close(fd);
            struct stat st {};
            ASSERT_EQ(::stat(source.c_str(), &st), 0);
            ASSERT_LT(size_t(st.st_blocks) * 512, old.size()) << "the file system made the file whole";
        } else {
            ScratchDir::Write(source, old);
        }
        std::optional<BoundFile> bound;
        if (c.bound) {
            bound.emplace(source, file);
            if (!bound->Bound()) GTEST_SKIP() << bound->Why();
        } else {
            ASSERT_EQ(::chown(file.c_str(), SharedFolder::Stranger, SharedFolder::Stranger), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        }
        // The working folder: one of the writer's own, or one that is gone.
        const std::string work = TestDir::MakeFolder("work-");
        if (!c.bound) Unprivileged::Give(work);
        std::optional<WorkingFolder> in;
        std::optional<GoneWorkingFolder> gone;
        if (c.workingFolder) {
            in.emplace(work);
            ASSERT_EQ(in->Why(), "");
        } else {
            gone.emplace();
        }
        ASSERT_TRUE(disk.Fill(c.room));
        const std::vector<std::string> entries = Entries(disk.Path());

        const std::string next(c.newSize, 'N');
        auto body = [&] {
            std::string why;
            AtomicFile::WriteLeft left;
            errno = 0;
            bool written = false;
            const std::string told =
                StandardErrorOf([&] { written = AtomicFile::Write(file, next, Loaded(file), nullptr, &why, &left); });
            const int error = errno;
            std::string result = written ? "written" : Reason(error);
            if (!written) result += why.find(file) != std::string::npos ? ", the file named" : ", not named: " + why;
            if (!written && why.find("nothing was written into it") == std::string::npos)
                result += ", not said that nothing was written: " + why;
            if (left.partly) result += ", partly written";
            if (!left.oldCopy.empty()) result += ", its old contents kept";
            if (!left.newCopy.empty())
                result += ScratchDir::Read(left.newCopy) == next ? ", its new contents kept" : ", a new copy not whole";
            return result + "; told: " + told;
        };
        const std::string expected = std::string(std::strcmp(c.holds, "new") == 0 ? "written"
                                                                                  : Reason(ENOSPC) + ", the file named") +
                                     (c.newKept ? ", its new contents kept" : "") + "; told: ";
        EXPECT_EQ(c.bound ? body() : Unprivileged::Run(body), expected);
        EXPECT_EQ(Holds(ScratchDir::Read(source), old, next), c.holds);
        EXPECT_EQ(Entries(disk.Path()), entries);
        // Only a file of the new contents that the caller was told of.
        if (c.workingFolder) {
            EXPECT_EQ(Entries(work).size(), c.newKept ? 1u : 0u);
        }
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

// A string at `address` in the child's memory.
std::string StringOf(pid_t pid, uint64_t address) {
    char buffer[4096] = {};
    const iovec local = {buffer, sizeof buffer - 1};
    const iovec remote = {reinterpret_cast<void*>(address), sizeof buffer - 1};
    // A read that runs past the end of its mapping gives what came before.
    const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    return n > 0 ? std::string(buffer) : std::string();
}

// What the tracer does with a system call the child enters.
enum class AtCall { Go, Kill };
using OnCall = std::function<AtCall(pid_t child, const __ptrace_syscall_info& call)>;

// Runs body in a traced child, once `enter` has made it what it should be
// (its user), and stops it as it enters each system call for onCall to look
// at, change or answer with a kill. Gives what body gives, "killed" when
// onCall killed it, or "cannot trace..." and what else went wrong.
std::string Traced(const std::function<std::string()>& enter, const std::function<std::string()>& body,
                   const OnCall& onCall) {
    int ends[2];
    if (::pipe(ends) != 0) return std::string("pipe: ") + std::strerror(errno);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(ends[0]);
        std::string result = enter();
        if (result.empty()) {
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
            result = body();
        }
        result += "\n";
        (void)!::write(ends[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    auto resultOf = [&ends] {
        std::string result;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(ends[0], buf, sizeof buf)) > 0) result.append(buf, size_t(n));
        ::close(ends[0]);
        if (result.empty()) return std::string("the child gave no result");
        result.pop_back();
        return result;
    };
    auto end = [&](const std::string& why) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ends[0]);
        return why;
    };
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return end("the child was lost");
    if (WIFEXITED(status)) return resultOf();  // it could not become what it should
    if (!WIFSTOPPED(status)) return end("the child did not stop to be traced");
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
        return end(std::string("cannot trace the child: ") + std::strerror(errno));
    int pass = 0;  // a signal the child stopped at, passed on
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(intptr_t(pass))) != 0)
            return end(std::string("cannot go on tracing: ") + std::strerror(errno));
        pass = 0;
        if (::waitpid(child, &status, 0) != child) return end("the child was lost");
        if (WIFEXITED(status)) return resultOf();
        if (WIFSIGNALED(status)) {
            ::close(ends[0]);
            return "the child ended by signal " + std::to_string(WTERMSIG(status));
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info {};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0)
            return end("cannot read the child's system call");
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        if (onCall(child, info) == AtCall::Kill) return end("killed");
    }
}

std::string Itself() { return {}; }

// Whether the call is one of `call` on the file (or on a new file beside it,
// whatever its name while it is written).
bool On(pid_t child, const __ptrace_syscall_info& info, long call, bool intoCopy, const std::string& target) {
    if (long(info.entry.nr) != call) return false;
    const std::string file = FileOfDescriptor(child, info.entry.args[0]);
    const std::string folder = AtomicFile::FolderOf(target) + "/";
    return !file.empty() && (intoCopy ? file != target && file.starts_with(folder) : file == target);
}

#if defined(__x86_64__)
// Cuts the length the child asks to write to at most `bytes`.
void CutTo(pid_t child, unsigned long long bytes) {
    user_regs_struct regs {};
    ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
    if (regs.rdx > bytes) regs.rdx = bytes;
    ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
}
#endif

// Runs WriteInPlace of bytes into target in a traced child and kills it as
// it enters c.call on the file or on a new file beside it; empty when it was
// killed there, else what happened.
std::string KillMidWrite(const KillCase& c, const std::string& target, const std::string& bytes,
                         const std::function<std::string()>& enter = Itself) {
    int seen = 0;
    const std::string result = Traced(
        enter,
        [&] {
            std::string why;
            WriteInPlaceAt(target, bytes, {}, nullptr, why);
            return "the child was not killed at its call: it ended its write (" + why + ")";
        },
        [&](pid_t child, const __ptrace_syscall_info& info) {
            if (!On(child, info, c.call, c.intoCopy, target)) return AtCall::Go;
            if (c.cut && ++seen == 1) {
#if defined(__x86_64__)
                CutTo(child, info.entry.args[2] / 2);
                return AtCall::Go;
#endif
            }
            return AtCall::Kill;
        });
    return result == "killed" ? std::string() : result;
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

// Another program's write made while the copy of the old contents is on its
// way to a slow disk (held in its fsync here) is not written over: the file
// is compared with what was loaded once the copy is on the disk, just before
// the first byte goes in. The write is refused as every other outside write
// is, the file keeps the other program's bytes, and no copy is left beside
// it. Contents alone tell a write whose time was set back afterwards.
struct OutsideCase {
    const char* name;
    std::string theirs;
    bool timeSetBack;
};

TEST(WriteInPlace, AnOutsideWriteWhileTheCopyGoesToTheDiskIsKept) {
    const OutsideCase cases[] = {
        {"a write of another length", "their longer contents", false},
        {"a write of the same length, its time set back", "their contents", true},
    };
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = fs::canonical(TestDir::MakeFolder()).string();
        const std::string disk = folder + "/disk.st";
        ScratchDir::Write(disk, "old contents");
        const AtomicFile::FileId loaded = Loaded(disk);
        const struct stat before = StatOf(disk);
        bool held = false;
        const std::string result = Traced(
            Itself,
            [&] {
                std::string why;
                return WriteInPlaceAt(disk, "new contents", loaded, nullptr, why) ? std::string("written")
                                                                                           : Reason(errno) + ": " + why;
            },
            [&](pid_t child, const __ptrace_syscall_info& info) {
                if (held || !On(child, info, SYS_fsync, true, disk)) return AtCall::Go;
                held = true;
                ScratchDir::Write(disk, c.theirs);
                if (c.timeSetBack) {
                    const timespec times[2] = {before.st_atim, before.st_mtim};
                    ::utimensat(AT_FDCWD, disk.c_str(), times, 0);
                }
                return AtCall::Go;
            });
        EXPECT_TRUE(held) << "the copy never went to the disk";
        EXPECT_EQ(result, Reason(AtomicFile::ModifiedFile) + ": " + AtomicFile::ModifiedText);
        EXPECT_EQ(ScratchDir::Read(disk), c.theirs);
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"disk.st"}));
    }
}

// A file system that takes a few kilobytes of each write (as one through
// FUSE may): every write into the file is cut to 4 KB, and the file still
// ends byte for byte the new contents.
TEST(WriteInPlace, AWriteTakenAFewKilobytesAtATimeEndsWhole) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "a write is cut short only on x86-64";
#else
    const struct {
        const char* name;
        size_t oldSize, newSize;
    } cases[] = {{"growing", 64 * kKB, 300 * kKB + 123}, {"shrinking", 300 * kKB, 64 * kKB + 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = fs::canonical(TestDir::MakeFolder()).string();
        const std::string disk = folder + "/disk.st";
        ScratchDir::Write(disk, Pattern(c.oldSize, 1));
        const std::string next = Pattern(c.newSize, 2);
        int cut = 0;
        const std::string result = Traced(
            Itself,
            [&] {
                std::string why;
                return WriteInPlaceAt(disk, next, {}, nullptr, why) ? std::string("written") : why;
            },
            [&](pid_t child, const __ptrace_syscall_info& info) {
                if (On(child, info, SYS_pwrite64, false, disk) && info.entry.args[2] > 4096) {
                    CutTo(child, 4096);
                    ++cut;
                }
                return AtCall::Go;
            });
        if (result.starts_with("cannot trace")) GTEST_SKIP() << result;
        EXPECT_EQ(result, "written");
        EXPECT_GT(cut, 1);
        const std::string now = ScratchDir::Read(disk);
        EXPECT_TRUE(now == next) << "the file holds " << now.size() << " bytes, not the new contents";
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"disk.st"}));
    }
#endif
}

// The copy of the old contents takes its name only where no file is: a
// file that appears at the first name it tries, just before it takes it, is
// left as it was, and the copy goes by another name (and away, once the
// write is done).
TEST(WriteInPlace, ACopyWhoseFirstNameIsTakenLeavesThatFile) {
    const std::string folder = fs::canonical(TestDir::MakeFolder()).string();
    const std::string disk = folder + "/disk.st";
    ScratchDir::Write(disk, "old contents");
    std::string planted;
    const std::string result = Traced(
        Itself,
        [&] {
            std::string why;
            return WriteInPlaceAt(disk, "new contents", {}, nullptr, why) ? std::string("written") : why;
        },
        [&](pid_t child, const __ptrace_syscall_info& info) {
            // Every way a file takes a new name: the new name's argument.
            const long nr = long(info.entry.nr);
            const int at = nr == SYS_rename || nr == SYS_link ? 1
                           : nr == SYS_renameat || nr == SYS_renameat2 || nr == SYS_linkat ? 3
                                                                                          : -1;
            if (at < 0 || !planted.empty()) return AtCall::Go;
            const std::string name = StringOf(child, info.entry.args[at]);
            if (name.find(AtomicFile::BackupTag) == std::string::npos) return AtCall::Go;
            // A name relative to the folder's descriptor is one in the folder.
            planted = name[0] == '/' ? name : folder + "/" + name;
            ScratchDir::Write(planted, "someone else's file");
            return AtCall::Go;
        });
    if (result.starts_with("cannot trace")) GTEST_SKIP() << result;
    ASSERT_FALSE(planted.empty()) << "the copy never took a name";
    EXPECT_EQ(result, "written");
    EXPECT_EQ(ScratchDir::Read(disk), "new contents");
    EXPECT_EQ(ScratchDir::Read(planted), "someone else's file");
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"disk.st", AtomicFile::NameOf(planted)}));
}

// A group member's write into the owner's file (alice's, of their group,
// 0660) killed mid-write leaves the only copy of her old contents where she
// can read and write it, with the file's group and mode, and where no one
// the file shuts out can read it: another user, or a group its access list
// shuts out. A writer's own file of a group the writer is not in gives its
// copy no group rights: the writer's own group may not read the file.
struct CopyOwnerCase {
    const char* name;
    uid_t owner;                 // of the file; the writer is uid 65534
    std::vector<gid_t> groups;   // the writer's groups besides its own
    bool accessList;             // group 65529 shut out by the file's access list
    uid_t outsider;
    gid_t outsiderGroup;
    bool groupGiven;             // the copy has the file's group and its rights
};

TEST(WriteInPlace, AGroupMembersCopyIsTheOwners) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "files of several users need root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    constexpr gid_t kShutOut = 65529;
    const CopyOwnerCase cases[] = {
        {"mode 0660, another user", SharedFolder::Stranger, {kGroup}, false, 65532, 65532, true},
        {"an access list that shuts a group out", SharedFolder::Stranger, {kGroup}, true, 65532, kShutOut, true},
        {"the writer's own file, of a group the writer is not in", Unprivileged::Uid, {}, false, 65532,
         Unprivileged::Gid, false},
    };
    std::string skipped;
    for (const CopyOwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Unprivileged::LetIn();
        const std::string folder = fs::canonical(TestDir::MakeFolder()).string();
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const std::string disk = folder + "/disk.st";
        const std::string old = Pattern(256 * kKB, 3);
        ScratchDir::Write(disk, old);
        ASSERT_EQ(::chown(disk.c_str(), c.owner, kGroup), 0);
        ASSERT_EQ(::chmod(disk.c_str(), 0660), 0);
        if (c.accessList &&
            !Attributes::Set(disk, Attributes::AccessList,
                             Attributes::List({{0x01, 6, ~0u}, {0x04, 6, ~0u}, {0x08, 0, kShutOut}, {0x10, 6, ~0u},
                                               {0x20, 0, ~0u}}))) {
            skipped += std::string(c.name) + ": no access lists on this file system: " + std::strerror(errno) + "; ";
            continue;
        }
        const KillCase kill = {"halfway through the write", SYS_pwrite64, false, false, true, "old"};
        const std::string killed =
            KillMidWrite(kill, disk, Pattern(256 * kKB, 4), Become(Unprivileged::Uid, Unprivileged::Gid, c.groups));
        if (killed.starts_with("cannot trace")) GTEST_SKIP() << killed;
        ASSERT_EQ(killed, "");
        std::string copy;
        for (const std::string& name : Entries(folder))
            if (name.starts_with(std::string("disk.st") + AtomicFile::BackupTag)) copy = folder + "/" + name;
        ASSERT_FALSE(copy.empty()) << "no copy of the old contents";
        const struct stat st = StatOf(copy);
        if (c.groupGiven) {
            EXPECT_EQ(st.st_gid, kGroup);
            EXPECT_EQ(st.st_mode & 0077, 0060u) << "the group class may do what it may with the file, no more";
        } else {
            EXPECT_EQ(st.st_mode & 0077, 0u) << "the copy's group may do more than with the file";
        }
        // The file's owner reads the old contents there, and may write the copy.
        const std::string owner = Unprivileged::InChild(Become(c.owner, c.owner, {}), [&] {
            const int fd = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) return std::string("open: ") + std::strerror(errno);
            ::close(fd);
            return ScratchDir::Read(copy) == old ? std::string() : std::string("the copy is not the old contents");
        });
        EXPECT_EQ(owner, "");
        // One whom the file shuts out reads neither it nor its copy.
        const std::string outsider =
            Unprivileged::InChild(Become(c.outsider, c.outsiderGroup, {c.outsiderGroup}), [&] {
                std::string read;
                for (const std::string& file : {disk, copy}) {
                    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                    read += fd >= 0 ? AtomicFile::NameOf(file) + " opened; " : std::string();
                    if (fd >= 0) ::close(fd);
                }
                return read;
            });
        EXPECT_EQ(outsider, "");
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A write into the file that fails once bytes of it went in (the system
// refuses the second part of a write cut in two) says so, and names each
// file that holds a whole copy: the copy of the old contents beside it, or,
// where its folder takes no copy, the new contents kept first in the working
// folder. A file size limit below the new length, which would stop the
// write halfway as well, lets nothing be written.
struct MidwayCase {
    const char* name;
    bool folderClosed;  // the file's folder takes no new file (uid 65534 writing)
    rlim_t sizeLimit;   // RLIM_INFINITY: none
    bool partly;
};

TEST(WriteInPlace, AWriteThatFailsMidwaySaysWhatItLeft) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "a write is cut short only on x86-64";
#else
    const MidwayCase cases[] = {
        {"the old contents copied beside it", false, RLIM_INFINITY, true},
        {"no copy beside it: the new contents kept first", true, RLIM_INFINITY, true},
        {"a file size limit below the new length", false, 200 * kKB, false},
    };
    std::string skipped;
    for (const MidwayCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderClosed && !Unprivileged::Root()) {
            skipped += std::string(c.name) + ": a folder closed to another user needs root; ";
            continue;
        }
        Unprivileged::LetIn();
        const std::string folder = fs::canonical(TestDir::MakeFolder()).string();
        const std::string work = fs::canonical(TestDir::MakeFolder("work-")).string();
        const std::string disk = folder + "/disk.st";
        const std::string old = Pattern(c.sizeLimit != RLIM_INFINITY ? 128 * kKB : 256 * kKB, 5);
        const std::string next = Pattern(256 * kKB, 6);
        ScratchDir::Write(disk, old);
        if (c.folderClosed) {
            ASSERT_EQ(::chmod(disk.c_str(), 0666), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            Unprivileged::Give(work);
        }
        const WorkingFolder in(work);
        ASSERT_EQ(in.Why(), "");
        int writes = 0;
        const std::string result = Traced(
            [&] {
                if (c.sizeLimit != RLIM_INFINITY) {
                    ::signal(SIGXFSZ, SIG_IGN);
                    const struct rlimit limit = {c.sizeLimit, c.sizeLimit};
                    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit: ") + std::strerror(errno);
                }
                return c.folderClosed ? Unprivileged::Drop() : std::string();
            },
            [&] {
                std::string why;
                AtomicFile::WriteLeft left;
                if (WriteInPlaceAt(disk, next, {}, nullptr, why, &left)) return std::string("written");
                std::string result = Reason(errno) + ": " + why;
                if (left.partly) result += " [partly]";
                if (!left.oldCopy.empty() && ScratchDir::Read(left.oldCopy) == old) result += " [old kept]";
                if (!left.newCopy.empty() && ScratchDir::Read(left.newCopy) == next) result += " [new kept]";
                return result;
            },
            [&](pid_t child, const __ptrace_syscall_info& info) {
                if (!On(child, info, SYS_pwrite64, false, disk)) return AtCall::Go;
                user_regs_struct regs {};
                ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
                if (++writes == 1)
                    regs.rdx /= 2;
                else
                    regs.orig_rax = ~0ull;  // not made: the call fails with ENOSYS
                ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
                return AtCall::Go;
            });
        if (result.starts_with("cannot trace")) GTEST_SKIP() << result;
        std::vector<std::string> copies;
        for (const std::string& name : Entries(folder))
            if (name != "disk.st") copies.push_back(folder + "/" + name);
        for (const std::string& name : Entries(work)) copies.push_back(work + "/" + name);
        ASSERT_LE(copies.size(), 1u);
        if (!c.partly) {
            EXPECT_EQ(result, Reason(EFBIG) + ": the new contents of " + disk +
                                  " are longer than the file size limit of 204800 bytes: nothing was written into it");
            EXPECT_EQ(ScratchDir::Read(disk), old);
            EXPECT_TRUE(copies.empty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        const std::string copy = copies[0];
        const std::string expected =
            Reason(ENOSYS) + ": cannot write into " + disk + ": " + Reason(ENOSYS) + "; it is left partly written" +
            (c.folderClosed ? "; no copy of its old contents could be made (" + Reason(EACCES) +
                                  "); its new contents are kept in " + copy + " [partly] [new kept]"
                            : "; its old contents are kept in " + copy + " [partly] [old kept]");
        EXPECT_EQ(result, expected);
        EXPECT_EQ(Holds(ScratchDir::Read(disk), old, next), "part new, part old");
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
#endif
}

// What EnterRoot gives when the child cannot have a root of its own.
constexpr const char* kNoRoot = "no root folder of its own here: ";

// Makes the child (traced or not) root of a mount namespace of its own, in a
// user namespace of its own where it is not root, with the file `source`
// bound over `at` when given, and the folder `root` as its root folder.
std::function<std::string()> EnterRoot(const std::string& root, const std::string& source, const std::string& at) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return [=] {
        auto no = [](const std::string& what) { return kNoRoot + what + ": " + std::strerror(errno); };
        if (uid != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return no("unshare");
            if ((!Unprivileged::WriteProcFile("/proc/self/setgroups", "deny") && errno != ENOENT) ||
                !Unprivileged::WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
                !Unprivileged::WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
                return no("mapping the ids");
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return no("unshare");
        }
        // The bind is the child's alone, and goes with it.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return no("making the mounts private");
        if (!source.empty() && ::mount(source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return no("binding " + source + " over " + at);
        if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) return no("chroot");
        return std::string();
    };
}

// A file straight under the root folder, as a program run in a root folder
// of its own (a container's) meets it: its folder is "/". A new file and one
// that is there are replaced, a file bound over the name is written into
// itself; each reads back as written, nothing is left beside it, and the
// root folder goes to the disk after the last rename in it.
struct RootCase {
    const char* name;
    const char* before;  // nullptr: no file at /x yet
    bool bound;          // a file of the test's bound over /x
    AtomicFile::Way way;
};

TEST(WriteInPlace, AFileStraightUnderTheRootIsWrittenAsAnyOther) {
    const RootCase cases[] = {
        {"a new file", nullptr, false, AtomicFile::Way::Replace},
        {"a file that is there", "old contents", false, AtomicFile::Way::Replace},
        {"a file bound over the name", "old contents", true, AtomicFile::Way::InPlace},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = fs::canonical(TestDir::MakeFolder("root-")).string();
        const std::string images = root + "/images";
        const std::string file = c.bound ? images + "/x.st" : root + "/x";
        if (c.bound) {
            ASSERT_EQ(::mkdir(images.c_str(), 0755), 0);
            ScratchDir::Write(root + "/x", "");
        }
        if (c.before != nullptr) ScratchDir::Write(file, c.before);
        const struct stat folder = StatOf(root);
        bool renamed = false, synced = false;
        const std::string result = Traced(
            EnterRoot(root, c.bound ? file : std::string(), root + "/x"),
            [&] {
                const std::string way = WayName(AtomicFile::ChooseWay("/x").way);
                const AtomicFile::FileId loaded = c.before != nullptr ? Loaded("/x") : AtomicFile::FileId{};
                std::string why, back;
                if (!AtomicFile::Write("/x", "new contents", loaded, nullptr, &why))
                    return way + "; " + Reason(errno) + ": " + why;
                if (!AtomicFile::Read("/x", back)) return way + "; written, not read: " + Reason(errno);
                return way + "; written, reads " + back;
            },
            [&](pid_t child, const __ptrace_syscall_info& info) {
                const long nr = long(info.entry.nr);
                if (nr == SYS_rename || nr == SYS_renameat || nr == SYS_renameat2) {
                    renamed = true;
                    synced = false;
                } else if (nr == SYS_fsync && renamed) {
                    const std::string fd =
                        "/proc/" + std::to_string(child) + "/fd/" + std::to_string(info.entry.args[0]);
                    struct stat st {};
                    if (::stat(fd.c_str(), &st) == 0 && st.st_dev == folder.st_dev && st.st_ino == folder.st_ino)
                        synced = true;
                }
                return AtCall::Go;
            });
        if (result.starts_with(kNoRoot) || result.starts_with("cannot trace")) GTEST_SKIP() << result;
        EXPECT_EQ(result, WayName(c.way) + "; written, reads new contents");
        EXPECT_TRUE(renamed && synced) << "the root folder did not go to the disk after the last rename in it";
        EXPECT_EQ(ScratchDir::Read(file), "new contents");
        if (c.bound) {
            EXPECT_EQ(Entries(root), (std::vector<std::string>{"images", "x"}));
            EXPECT_EQ(Entries(images), (std::vector<std::string>{"x.st"}));
        } else {
            EXPECT_EQ(Entries(root), (std::vector<std::string>{"x"}));
        }
    }
}

}  // namespace
