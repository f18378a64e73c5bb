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

ReplaceResult Replace(const std::string& target, std::string_view bytes, const FileId& loaded, FileId* written,
                      std::string& why) {
    auto fail = [&why](int error, std::string text) {
        why = text.empty() ? std::strerror(error) : std::move(text);
        errno = error;
        return ReplaceResult::Failed;
    };
    struct stat st {};
    const bool replacing = ::stat(target.c_str(), &st) == 0;
    mode_t mode;
    if (replacing) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp = PatternBeside(target, ".");
    // At an ending signal the default action would end the program with the
    // temporary file still there: the signals wait until it is renamed or
    // removed.
    const EndingSignalsHeld held;
    // Made 0600: until it is given all the old file's permissions together,
    // nobody but its owner may open it, whatever the old mode's bits and a
    // default access list of the folder would let others do.
    const int fd = MakeNew(temp);
    if (fd < 0) return fail(errno, {});

    int failure = 0;          // errno of the first step that failed
    std::string listFailure;  // why the access list could not be copied
    bool notRenamed = false;  // the new file could not take the old one's place
    auto step = [&failure](bool done) {
        if (!done && failure == 0) failure = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = step(WriteAll(fd, bytes));
    // Root's write-back leaves a file its owner's. A process that may not
    // give the new file the old one's owner and group does not replace it:
    // the write goes into the file itself. Changing the owner clears the
    // set-id bits, so the mode comes after it, and the access list, whose
    // mask the mode sets, before the mode.
    if (ok && replacing) {
        struct stat now {};
        ok = step(::fstat(fd, &now) == 0);
        if (ok && (now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0 && !NotHeldHere(errno)) {
            notRenamed = errno == EPERM || errno == EINVAL;
            ok = step(false);
        }
    }
    ok = ok && (!replacing || step(CopyAttributes(target, fd, listFailure)));
    ok = ok && step(::fchmod(fd, mode) == 0 || NotHeldHere(errno)) && step(::fsync(fd) == 0);
    const FileId made = IdOf(fd);
    ok = step(::close(fd) == 0) && ok;
    // The name is looked at once more just before it is replaced.
    int changed = 0;
    if (ok && loaded.known && (changed = StillLoaded(target, loaded)) != 0) {
        errno = changed;
        ok = step(false);
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        // A mount point, or a name bound from another file system.
        notRenamed = errno == EBUSY || errno == EXDEV;
        ok = step(false);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (notRenamed) return ReplaceResult::NotRenamed;
        if (!listFailure.empty()) return fail(failure, listFailure);
        return fail(failure, changed != 0 ? NotLoadedText(changed) : "");
    }
    if (written != nullptr) *written = Remember(made, bytes);
    // The rename itself reaches the disk with the folder.
    SyncFolderOf(target);
    return ReplaceResult::Done;
}

}  // namespace AtomicFile
