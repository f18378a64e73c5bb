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
#include "files/whole_file.h"

namespace AtomicFile {

namespace {

// A file system that cannot hold a mode, an owner or an attribute at all (a
// FAT file system through FUSE, say) says so with these: the contents are
// written all the same.
bool NotHeldHere(int error) { return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; }

// A value the system gives in two calls, its size and then its bytes (an
// extended attribute, the list of their names): `get(buffer, size)` gives
// the bytes it put there, or -1 with errno. One that grew between the calls
// is asked for again.
template <typename Get>
bool ReadSized(std::string& value, Get get) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t n = size == 0 ? 0 : get(value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// One extended attribute of the file at path (no link); false, with errno,
// when it cannot be read.
bool ReadAttribute(const std::string& path, const char* name, std::string& value) {
    return ReadSized(value, [&](char* buffer, size_t size) { return ::lgetxattr(path.c_str(), name, buffer, size); });
}

// The names of the extended attributes of the file at path (no link), each
// ended by a zero; none on a file system without them.
bool AttributeNames(const std::string& path, std::string& names) {
    if (ReadSized(names, [&](char* buffer, size_t size) { return ::llistxattr(path.c_str(), buffer, size); }))
        return true;
    names.clear();
    return NotHeldHere(errno);
}

constexpr const char* AccessList = "system.posix_acl_access";

// Copies the extended attributes of the file at `from` onto the open file
// `to`, and leaves `to` no access list when the old file has none. The
// access list is part of the permissions: false, with errno and why, when it
// cannot be copied (nor the names read, which would tell whether there is
// one). Any other attribute that cannot be copied is named on standard
// error. After the owner, whose change would clear capabilities, and after
// the bytes, whose write removes them too; before the mode, which with an
// access list there sets only its mask.
bool CopyAttributes(const std::string& from, int to, std::string& why) {
    auto listFailed = [&why] {
        const int error = errno;
        why = std::string("its access list cannot be copied: ") + std::strerror(error);
        errno = error;
        return false;
    };
    std::string names;
    if (!AttributeNames(from, names)) return listFailed();
    bool hadList = false;
    for (size_t at = 0, end; (end = names.find('\0', at)) != std::string::npos; at = end + 1) {
        const char* name = names.c_str() + at;
        const bool list = std::strcmp(name, AccessList) == 0;
        hadList = hadList || list;
        std::string value;
        if (!ReadAttribute(from, name, value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
        } else if (::fsetxattr(to, name, value.data(), value.size(), 0) == 0) {
            continue;
        }
        if (list) return listFailed();
        std::fprintf(stderr, "ostra: cannot copy the extended attribute %s of %s: %s\n", name, from.c_str(),
                     std::strerror(errno));
    }
    // A file made in a folder with a default access list gets that list: one
    // the old file did not have would give others rights its owner did not.
    if (!hadList && ::fremovexattr(to, AccessList) != 0 && errno != ENODATA && !NotHeldHere(errno))
        return listFailed();
    return true;
}

}  // namespace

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
