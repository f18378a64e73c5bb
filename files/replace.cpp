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
#include "files/shown.h"
#include "files/whole_file.h"

namespace AtomicFile {

namespace {

// Whether the temporary name still leads to the file made there; `there`,
// when given, learns whether anything is at the name (if not, errno says why).
bool StillMade(const PendingReplace& pending, bool* there = nullptr) {
    struct stat at {};
    const bool found = pending.folder.Look(pending.tempName, at) == 0;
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
    std::string found;
    const int list = pending.folder.OpenFile(".", O_RDONLY | O_DIRECTORY);
    if (DIR* d = list >= 0 ? ::fdopendir(list) : nullptr) {
        while (const dirent* e = ::readdir(d)) {
            struct stat at {};
            if (pending.folder.Look(e->d_name, at) == 0 && S_ISREG(at.st_mode) && at.st_dev == st.st_dev &&
                at.st_ino == st.st_ino) {
                found = pending.folder.PathOf(e->d_name);
                break;
            }
        }
        ::closedir(d);
    } else if (list >= 0) {
        ::close(list);
    }
    return found.empty() ? "was moved out of " + Shown(pending.folder.Path()) : "is now " + Shown(found);
}

// 0 when the temporary name still leads to the file made, which fd reads;
// else ChangedFile, and why says what became of the name and where the file
// written is now.
int TemporaryNameTaken(const PendingReplace& pending, int fd, std::string& why) {
    bool there = false;
    if (StillMade(pending, &there)) return 0;
    const int error = errno;
    const std::string temp = Shown(pending.temp);
    why = there             ? "another file took the name of the temporary file " + temp
          : error == ENOENT ? "the temporary file " + temp + " was taken from its name"
                            : "the temporary file " + temp + " cannot be looked at: " + std::strerror(error);
    why += "; the file written " + WhereNow(pending, fd);
    return ChangedFile;
}

// The words for an old file that another took the place of during the
// replace.
constexpr const char* OldChangedText = "another file took the name of the file being replaced";
constexpr const char* OldGoneText = "the file being replaced is no longer at its name";

// The old file, open for its attributes, which must be the file `old`
// describes: -1 with errno (ChangedFile for another file) when it is not.
int OpenOld(const PendingReplace& pending) {
    // Its attributes are read through any descriptor; the write check let
    // this user write it, where reading may not be allowed.
    int fd = pending.folder.OpenFile(pending.folder.Name(), O_RDONLY | O_NONBLOCK);
    if (fd < 0 && errno == EACCES) fd = pending.folder.OpenFile(pending.folder.Name(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) errno = ChangedFile;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == pending.old.st_dev && st.st_ino == pending.old.st_ino) return fd;
    ::close(fd);
    errno = ChangedFile;
    return -1;
}

}  // namespace

bool BeginReplace(const OpenFolder& folder, PendingReplace& pending, std::string* why) {
    pending = {};
    pending.folder = folder;
    pending.target = folder.Target();
    std::string judged;
    const int looked = folder.Judge(pending.old, judged);
    if (looked != 0 && looked != ENOENT) {
        if (why != nullptr) *why = judged;
        errno = looked;
        return false;
    }
    pending.replacing = looked == 0;
    if (pending.replacing) {
        pending.mode = pending.old.st_mode & 07777;
    } else {
        pending.old = {};
        const mode_t mask = ::umask(0);
        ::umask(mask);
        pending.mode = 0666 & ~mask;
    }
    std::string temp = PatternBeside(folder, folder.Name(), ".");
    // Made 0600: until it is given all the old file's permissions together,
    // nobody but its owner may open it, whatever the old mode's bits and a
    // default access list of the folder would let others do.
    pending.fd = folder.MakeNew(temp);
    if (pending.fd < 0) {
        if (why != nullptr) *why = std::strerror(errno);
        return false;
    }
    struct stat made {};
    if (::fstat(pending.fd, &made) != 0) {
        const int error = errno;
        ::close(pending.fd);
        folder.Remove(temp);
        pending.fd = -1;
        if (why != nullptr) *why = std::strerror(error);
        errno = error;
        return false;
    }
    pending.tempName = temp;
    pending.temp = folder.PathOf(temp);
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
    // Root's write-back leaves a file its owner's: the owner and group seen
    // on the folder's handle. A process that may not give the new file the
    // old one's owner and group does not replace it: the write goes into the
    // file itself. Changing the owner clears the set-id bits, so the mode
    // comes after it, and the access list, whose mask the mode sets, before
    // the mode.
    if (pending.replacing) {
        struct stat now {};
        ok = step(::fstat(fd, &now) == 0);
        if (ok && (now.st_uid != st.st_uid || now.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0 &&
            !NotHeldHere(errno)) {
            notRenamed = errno == EPERM || errno == EINVAL;
            ok = step(false);
        }
    }
    // Another file at the name than the one whose permissions the new file
    // is to get: the caller's look at the name says why, where it sees it.
    bool oldChanged = false, oldGone = false;
    if (ok && pending.replacing) {
        const int old = OpenOld(pending);
        if (old >= 0) {
            ok = step(CopyAttributes(old, pending.target, fd, listFailure));
            ::close(old);
        } else if (errno == ChangedFile || errno == ENOENT) {
            oldChanged = true;
            oldGone = errno == ENOENT;
        } else {
            listFailure = std::string("its access list cannot be copied: ") + std::strerror(errno);
            ok = step(false);
        }
    }
    ok = ok && (oldChanged || (step(::fchmod(fd, pending.mode) == 0 || NotHeldHere(errno)) && step(::fsync(fd) == 0)));
    const FileId id = IdOf(fd);
    // The name is looked at once more just before it is replaced.
    int changed = 0;
    std::string changedText;
    if (ok && check && (changed = check(changedText)) != 0) {
        errno = changed;
        ok = step(false);
    }
    if (ok && oldChanged) {
        changed = ChangedFile;
        changedText = oldGone ? OldGoneText : OldChangedText;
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
    if (nameTaken) {
        pending.temp.clear();
        pending.tempName.clear();
    }
    if (ok && pending.folder.Rename(pending.tempName, pending.folder.Name()) != 0) {
        // A mount point, or a name bound from another file system.
        notRenamed = errno == EBUSY || errno == EXDEV;
        ok = step(false);
    }
    if (!ok) {
        if (notRenamed) return ReplaceResult::NotRenamed;
        why = !listFailure.empty()                   ? listFailure
              : changed != 0 && !changedText.empty() ? changedText
                                                     : std::strerror(failure);
        errno = failure;
        return ReplaceResult::Failed;
    }
    pending.temp.clear();
    pending.tempName.clear();
    if (made != nullptr) *made = id;
    // The rename itself reaches the disk with the folder.
    pending.folder.Sync();
    return ReplaceResult::Done;
}

void AbandonReplace(PendingReplace& pending) {
    if (pending.fd >= 0) ::close(pending.fd);
    pending.fd = -1;
    if (!pending.tempName.empty() && StillMade(pending)) pending.folder.Remove(pending.tempName);
    pending.temp.clear();
    pending.tempName.clear();
}

ReplaceResult Replace(const OpenFolder& folder, std::string_view bytes, const FileId& loaded, FileId* written,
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
    std::string begun;
    if (!BeginReplace(folder, pending, &begun)) return fail(errno, begun);
    if (!WriteAll(pending.fd, bytes)) {
        const int error = errno != 0 ? errno : EIO;
        AbandonReplace(pending);
        return fail(error, {});
    }
    NameCheck check;
    if (loaded.known)
        check = [&folder, &loaded](std::string& text) {
            const int changed = StillLoaded(folder, loaded);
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
