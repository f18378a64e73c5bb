// The replace through a temporary file and a rename.
#include "files/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/ending_signals.h"
#include "files/links.h"
#include "files/permissions.h"
#include "files/whole_file.h"

namespace AtomicFile {

namespace {

// Whether the temporary name still leads to the file made there; `there`,
// when given, learns whether anything is at the name (if not, errno says why).
bool StillMade(const PendingReplace& pending, bool* there = nullptr) {
    struct stat at {};
    const bool found = ::lstat(pending.temp.c_str(), &at) == 0;
    if (there != nullptr) *there = found;
    return found && S_ISREG(at.st_mode) && at.st_dev == pending.device && at.st_ino == pending.inode;
}

// Where the file made at the temporary name, which fd reads, is now: it has
// no name left, or one in the temporary file's folder, or only names out of
// it.
std::string WhereNow(const PendingReplace& pending, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "cannot be found";
    if (st.st_nlink == 0) return "was removed";
    const std::string folder = FolderOf(pending.temp);
    const std::string prefix = pending.temp.substr(0, pending.temp.size() - NameOf(pending.temp).size());
    std::string found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string path = prefix + e->d_name;
            struct stat at {};
            if (::lstat(path.c_str(), &at) == 0 && S_ISREG(at.st_mode) && at.st_dev == st.st_dev &&
                at.st_ino == st.st_ino) {
                found = path;
                break;
            }
        }
        ::closedir(d);
    }
    return found.empty() ? "was moved out of " + folder : "is now " + found;
}

// 0 when the temporary name still leads to the file made, which fd reads;
// else ChangedFile, and why says what became of the name and where the file
// written is now.
int TemporaryNameTaken(const PendingReplace& pending, int fd, std::string& why) {
    bool there = false;
    if (StillMade(pending, &there)) return 0;
    why = there              ? "another file took the name of the temporary file " + pending.temp
          : errno == ENOENT ? "the temporary file " + pending.temp + " was taken from its name"
                            : "the temporary file " + pending.temp + " cannot be looked at: " + std::strerror(errno);
    why += "; the file written " + WhereNow(pending, fd);
    return ChangedFile;
}

}  // namespace

bool BeginReplace(const std::string& target, PendingReplace& pending) {
    pending = {};
    pending.target = target;
    pending.replacing = ::stat(target.c_str(), &pending.old) == 0;
    if (pending.replacing) {
        pending.mode = pending.old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        pending.mode = 0666 & ~mask;
    }
    std::string temp = PatternBeside(target, ".");
    // Made 0600: until it is given all the old file's permissions together,
    // nobody but its owner may open it, whatever the old mode's bits and a
    // default access list of the folder would let others do.
    pending.fd = MakeNew(temp);
    if (pending.fd < 0) return false;
    struct stat made {};
    if (::fstat(pending.fd, &made) != 0) {
        const int error = errno;
        ::close(pending.fd);
        ::unlink(temp.c_str());
        pending.fd = -1;
        errno = error;
        return false;
    }
    pending.temp = temp;
    pending.device = made.st_dev;
    pending.inode = made.st_ino;
    return true;
}

ReplaceResult FinishReplace(PendingReplace& pending, const NameCheck& check, std::string& why, FileId* made) {
    const int fd = pending.fd;
    const struct stat& st = pending.old;
    int failure = 0;          // errno of the first step that failed
    std::string listFailure;  // why the access list could not be copied
    bool notRenamed = false;  // the new file could not take the old one's place
    auto step = [&failure](bool done) {
        if (!done && failure == 0) failure = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = true;
    // Root's write-back leaves a file its owner's. A process that may not
    // give the new file the old one's owner and group does not replace it:
    // the write goes into the file itself. Changing the owner clears the
    // set-id bits, so the mode comes after it, and the access list, whose
    // mask the mode sets, before the mode.
    if (pending.replacing) {
        struct stat now {};
        ok = step(::fstat(fd, &now) == 0);
        if (ok && (now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0 && !NotHeldHere(errno)) {
            notRenamed = errno == EPERM || errno == EINVAL;
            ok = step(false);
        }
    }
    ok = ok && (!pending.replacing || step(CopyAttributes(pending.target, fd, listFailure)));
    ok = ok && step(::fchmod(fd, pending.mode) == 0 || NotHeldHere(errno)) && step(::fsync(fd) == 0);
    const FileId id = IdOf(fd);
    // The name is looked at once more just before it is replaced.
    int changed = 0;
    std::string changedText;
    if (ok && check && (changed = check(changedText)) != 0) {
        errno = changed;
        ok = step(false);
    }
    // And the temporary file's own name last, while the descriptor can still
    // tell where the file written went: renamed by a name another took, the
    // file of theirs would take the target's place.
    bool nameTaken = false;
    if (ok && (changed = TemporaryNameTaken(pending, fd, changedText)) != 0) {
        nameTaken = true;
        errno = changed;
        ok = step(false);
    }
    ok = step(::close(fd) == 0) && ok;
    pending.fd = -1;
    if (nameTaken) pending.temp.clear();
    if (ok && ::rename(pending.temp.c_str(), pending.target.c_str()) != 0) {
        // A mount point, or a name bound from another file system.
        notRenamed = errno == EBUSY || errno == EXDEV;
        ok = step(false);
    }
    if (!ok) {
        if (notRenamed) return ReplaceResult::NotRenamed;
        why = !listFailure.empty()                      ? listFailure
              : changed != 0 && !changedText.empty() ? changedText
                                                        : std::strerror(failure);
        errno = failure;
        return ReplaceResult::Failed;
    }
    pending.temp.clear();
    if (made != nullptr) *made = id;
    // The rename itself reaches the disk with the folder.
    SyncFolderOf(pending.target);
    return ReplaceResult::Done;
}

void AbandonReplace(PendingReplace& pending) {
    if (pending.fd >= 0) ::close(pending.fd);
    pending.fd = -1;
    if (!pending.temp.empty() && StillMade(pending)) ::unlink(pending.temp.c_str());
    pending.temp.clear();
}

ReplaceResult Replace(const std::string& target, std::string_view bytes, const FileId& loaded, FileId* written,
                      std::string& why) {
    auto fail = [&why](int error, std::string text) {
        why = text.empty() ? std::strerror(error) : std::move(text);
        errno = error;
        return ReplaceResult::Failed;
    };
    // At an ending signal the default action would end the program with the
    // temporary file still there: the signals wait until it is renamed or
    // removed.
    const EndingSignalsHeld held;
    PendingReplace pending;
    if (!BeginReplace(target, pending)) return fail(errno, {});
    if (!WriteAll(pending.fd, bytes)) {
        const int error = errno != 0 ? errno : EIO;
        AbandonReplace(pending);
        return fail(error, {});
    }
    NameCheck check;
    if (loaded.known)
        check = [&target, &loaded](std::string& text) {
            const int changed = StillLoaded(target, loaded);
            if (changed != 0) text = NotLoadedText(changed);
            return changed;
        };
    FileId made;
    const ReplaceResult result = FinishReplace(pending, check, why, &made);
    if (result != ReplaceResult::Done) {
        const int error = errno;
        AbandonReplace(pending);
        errno = error;
        return result;
    }
    if (written != nullptr) *written = Remember(made, bytes);
    return ReplaceResult::Done;
}

}  // namespace AtomicFile
