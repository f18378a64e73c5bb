// The replace through a temporary file and a rename.
#include "files/replace.h"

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
    pending.temp = temp;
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
    ok = step(::close(fd) == 0) && ok;
    pending.fd = -1;
    // The name is looked at once more just before it is replaced.
    int changed = 0;
    std::string changedText;
    if (ok && check && (changed = check(changedText)) != 0) {
        errno = changed;
        ok = step(false);
    }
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
    if (!pending.temp.empty()) ::unlink(pending.temp.c_str());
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
