// The write into the file itself, its old contents kept in a copy meanwhile.
#include "files/write_in_place.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/ending_signals.h"
#include "files/kept_copy.h"
#include "files/links.h"
#include "files/permissions.h"
#include "files/shown.h"
#include "files/whole_file.h"
#include "files/write_way.h"

namespace AtomicFile {

namespace {

// Gives the whole file `from` in the folder a name of the pattern (its
// XXXXXX made of random letters) where no file is, never over one that is
// there; the name, or empty with errno.
std::string NameWithoutReplacing(const OpenFolder& folder, const std::string& from, const std::string& pattern) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        FillPattern(name);
        if (folder.RenameNoReplace(from, name) == 0) return name;
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

// The name of the user uid, or its number where it has none.
std::string UserName(uid_t uid) {
    char buffer[4096];
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
    return "uid " + std::to_string(uid);
}

// Gives the new, still empty copy fd the permissions of the file that st
// describes, which `file` reads, at target: its owner where this process may give it (root),
// else its group where this user is in it; its access list and attributes;
// its mode; and where its owner is not the file's, an entry that lets the
// file's owner read and write it. Never more than the file allows: where
// its access list cannot be copied, the copy stays its owner's alone, and
// where its group cannot be given, that group has no rights in it. Empty
// when the file's owner may read the copy, else who alone may.
std::string GiveCopyPermissions(int fd, int file, const std::string& target, const struct stat& st) {
    if (::geteuid() == 0 || st.st_uid == ::geteuid()) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) ::fchown(fd, uid_t(-1), st.st_gid);
    } else {
        ::fchown(fd, uid_t(-1), st.st_gid);  // refused where this user is not in the group
    }
    std::string why;
    struct stat now {};
    if (!CopyAttributes(file, target, fd, why) || ::fstat(fd, &now) != 0) return UserName(::geteuid());
    // A group the copy could not be given gets none of the file's group
    // rights: its members may not read the file.
    ::fchmod(fd, st.st_mode & (now.st_gid == st.st_gid ? 0777 : 0707));
    if (now.st_uid == st.st_uid || LetUserIn(fd, st.st_uid)) return {};
    return UserName(now.st_uid);
}

// Copies `old` to a new file beside the file (st describes it, `file`
// reads it) in its folder, on the disk before the write begins; its name in
// the folder, or empty with why. It is written under a temporary name and
// named a backup only once it is whole, so that a kill meanwhile never
// leaves a backup that holds a part of the old contents. `holder` learns
// who alone may read it, where the file's owner may not.
std::string CopyBeside(const OpenFolder& folder, int file, const struct stat& st, std::string_view old,
                       std::string& why, std::string& holder) {
    std::string temp = PatternBeside(folder, folder.Name(), ".");
    const int fd = folder.MakeNew(temp);
    if (fd < 0) {
        why = std::strerror(errno);
        return {};
    }
    holder = GiveCopyPermissions(fd, file, folder.Target(), st);
    const bool ok = WriteAll(fd, old) && ::fsync(fd) == 0;
    const int error = errno;
    std::string name;
    if (::close(fd) == 0 && ok)
        name = NameWithoutReplacing(folder, temp, PatternBeside(folder, folder.Name(), BackupTag));
    if (name.empty()) {
        const int failure = ok ? errno : error;
        why = std::strerror(failure);
        folder.Remove(temp);
        errno = failure;
        return {};
    }
    folder.Sync();
    return name;
}

// Removes a copy made beside the file, at `path` (a path of the folder's,
// or a full one in the working folder where the folder took no new file).
void Remove(const OpenFolder& folder, const std::string& path) {
    if (path.empty()) return;
    if (path == folder.PathOf(NameOf(path))) {
        folder.Remove(NameOf(path));
        folder.Sync();
        return;
    }
    OpenFolder there;
    if (!there.OpenItself(FolderOf(path))) return;
    there.Remove(NameOf(path));
    there.Sync();
}

}  // namespace

bool WriteInPlace(const OpenFolder& folder, std::string_view bytes, const FileId& loaded, FileId* written,
                  std::string& why, WriteLeft* left) {
    // The file and its copies as the reasons name them.
    const std::string target = Shown(folder.Target());
    WriteLeft kept;
    auto fail = [&](int error, std::string text) {
        why = text.empty() ? std::strerror(error) : std::move(text);
        // The new contents kept before a write that never began are of use
        // only to a caller that takes them; one that was left partly written
        // they are the whole copy of.
        if (left != nullptr)
            *left = kept;
        else if (!kept.partly)
            Remove(folder, kept.newCopy);
        errno = error;
        return false;
    };
    // A kill is the only end that can come while the file is half written;
    // the copies are there for that.
    const EndingSignalsHeld held;
    const int fd = folder.OpenFile(folder.Name(), O_RDONLY | O_NONBLOCK);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closeIn{fd};
    if (fd < 0) {
        const int error = errno;
        // A link in the file's place.
        if (error == ELOOP && loaded.known) return fail(ChangedFile, ChangedText);
        // A file gone that another user's link led to is refused as the
        // judge refuses it, with the link's reason.
        struct stat judged {};
        std::string text;
        if (error == ENOENT && folder.Judge(judged, text) == LinkRefused) return fail(LinkRefused, text);
        return fail(error, {});
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno, {});
    if (!S_ISREG(st.st_mode)) return loaded.known ? fail(ChangedFile, ChangedText) : fail(NotRegular, NotRegularText);
    // The file opened is the one at the name, judged as the folder was: one
    // that another user's link on the way may not lead to is not written.
    {
        struct stat judged {};
        std::string text;
        if (const int refused = folder.Judge(judged, text)) return fail(refused, text);
        if (judged.st_dev != st.st_dev || judged.st_ino != st.st_ino) return fail(ChangedFile, ChangedText);
    }
    // A file written since it was loaded is not copied at all.
    if (loaded.known)
        if (const int changed = StillLoaded(fd, loaded)) return fail(changed, NotLoadedText(changed));
    // The bytes the check just read and found to be those loaded are the old
    // contents; a file loaded without them is read for the copy.
    std::string read;
    std::string_view old;
    if (loaded.known && loaded.contents) {
        old = *loaded.contents;
    } else {
        if (!ReadAll(fd, read)) return fail(errno, std::string("its contents cannot be read: ") + std::strerror(errno));
        old = read;
    }
    std::string noCopy, holder;
    const std::string oldName = CopyBeside(folder, fd, st, old, noCopy, holder);
    if (!oldName.empty()) kept.oldCopy = folder.PathOf(oldName);
    const int copyError = errno;
    // Nothing is written unless one whole copy is sure to be left: without
    // one of the old contents, the new ones are kept in a file of their own
    // first.
    if (kept.oldCopy.empty()) {
        std::string noNew;
        kept.newCopy = KeepBeside(folder, folder.Name(), bytes, &noNew);
        if (kept.newCopy.empty())
            return fail(copyError != 0 ? copyError : EIO, "neither a copy of the old contents of " + target + " (" +
                                                              noCopy + ") nor one of its new contents (" + noNew +
                                                              ") could be made: nothing was written into it");
    }
    auto undo = [&](int error, std::string text) {
        Remove(folder, kept.oldCopy);
        kept.oldCopy.clear();
        return fail(error, std::move(text));
    };
    // The last look at what the file holds, with the copy on the disk and
    // just before the room for the new contents is taken (which changes the
    // file's times) and they go in: the copy holds what was compared, and
    // another program's write made while it was on its way is not written
    // over.
    if (loaded.known)
        if (const int changed = StillLoaded(fd, loaded)) return undo(changed, NotLoadedText(changed));

    // Written through a descriptor of its own, opened once the reads are
    // done: a file system through FUSE may drop a write made through a
    // descriptor already read from, or open while another reads.
    const int out = folder.OpenFile(folder.Name(), O_WRONLY | O_NONBLOCK);
    Closer closeOut{out};
    if (out < 0) return errno == ELOOP && loaded.known ? undo(ChangedFile, ChangedText) : undo(errno, {});
    struct stat at {};
    if (::fstat(out, &at) != 0) return undo(errno, {});
    if (at.st_dev != st.st_dev || at.st_ino != st.st_ino) return undo(ChangedFile, ChangedText);

    // A file size limit (ulimit -f) would stop the write halfway as a full
    // disk does, after room was taken: a file that may not grow so long here
    // is not written.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
        return undo(EFBIG, "the new contents of " + target + " are longer than the file size limit of " +
                               std::to_string(limit.rlim_cur) + " bytes: nothing was written into it");
    // The room for every byte is taken first, the holes of a sparse file
    // too, so that a full disk fails the write before any of the old
    // contents is written over.
    if (const int error = ReserveRoom(out, off_t(bytes.size())))
        return undo(error, std::string("there is no room for the new contents of ") + target + ": " +
                               std::strerror(error) + "; nothing was written into it");
    auto failed = [&](int error, const char* what) {
        kept.partly = true;
        std::string text =
            std::string(what) + " " + target + ": " + std::strerror(error) + "; it is left partly written";
        if (!kept.oldCopy.empty()) {
            text += "; its old contents are kept in " + Shown(kept.oldCopy);
            if (!holder.empty()) text += ", which only " + holder + " may read";
        } else {
            text += "; no copy of its old contents could be made (" + noCopy + ")";
        }
        if (!kept.newCopy.empty()) text += "; its new contents are kept in " + Shown(kept.newCopy);
        return fail(error, text);
    };
    size_t done = 0;
    if (!WriteAllAt(out, bytes, 0, &done)) {
        const int error = errno;
        // Not a byte went in: the file is as it was.
        if (done == 0)
            return undo(error, std::string("cannot write into ") + target + ": " + std::strerror(error) +
                                   "; nothing was written into it");
        return failed(error, "cannot write into");
    }
    if (bytes.size() < old.size() && ::ftruncate(out, off_t(bytes.size())) != 0) return failed(errno, "cannot shorten");
    if (::fsync(out) != 0) return failed(errno, "cannot bring to the disk");
    if (written != nullptr) *written = Remember(IdOf(out), bytes);
    Remove(folder, kept.oldCopy);
    Remove(folder, kept.newCopy);
    return true;
}

}  // namespace AtomicFile
