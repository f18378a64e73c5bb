// The folder a write is made in, opened once.
#include "files/open_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "files/file_id.h"
#include "files/walk.h"
#include "files/whole_file.h"

namespace AtomicFile {

OpenFolder::Handle::~Handle() {
    if (fd >= 0) ::close(fd);
}

int OpenFolder::Fd() const { return handle_ ? handle_->fd : -1; }

// The descriptor lives in a shared Handle, so copies of an OpenFolder use the same open folder,
// and it is closed once, when the last of them lets go.
void OpenFolder::Adopt(Walked& walked) {
    auto handle = std::make_shared<Handle>();
    handle->fd = walked.Take();
    handle_ = std::move(handle);
    path_ = walked.folderPath;
    onProc_ = walked.onProc;
}

bool OpenFolder::OpenItself(const std::string& folder) {
    std::string why;
    return OpenItself(folder, why);
}

bool OpenFolder::OpenItself(const std::string& folder, std::string& why) {
    *this = {};
    target_ = folder;
    Walked walked;
    if (!Walk(folder, walked, why, WalkTo::Folder)) return false;
    Adopt(walked);
    // The folder's path as the caller spelled it replaces the walk's, so PathOf builds names from
    // that spelling and KeepBeside can tell the working folder by ".".
    path_ = folder;
    return true;
}

bool OpenFolder::Open(const std::string& path, std::string& why) {
    *this = {};
    auto fail = [&why](int error, std::string text) {
        why = text.empty() ? std::strerror(error) : std::move(text);
        errno = error;
        return false;
    };
    Walked walked;
    std::string text;
    if (!Walk(path, walked, text)) {
        const int error = errno;
        return fail(error, text);
    }
    target_ = walked.target;
    name_ = walked.name;
    theirs_ = std::move(walked.theirs);
    Adopt(walked);
    // Judge reads the handle, name_, theirs_ and onProc_, so all of them must be set before this
    // call.
    const int looked = Judge(judged_, text);
    // Nothing at the name is no failure: the folder stays open with there_ false, and a write may
    // create the file.
    if (looked != 0 && looked != ENOENT) {
        handle_.reset();
        return fail(looked, text);
    }
    there_ = looked == 0;
    if (!there_) judged_ = {};
    return true;
}

int OpenFolder::Judge(struct stat& st, std::string& why) const {
    st = {};
    if (Look(name_, st) != 0) {
        const int error = errno;
        // With no file there, no owner can be matched against the links' owners, so the null stat
        // lets TheirsRefusal decide on the links alone. A refusal turns ENOENT into LinkRefused,
        // which Open does not take for a free name.
        if (error == ENOENT && TheirsRefusal(theirs_, nullptr, why) != 0) return LinkRefused;
        why = std::strerror(error);
        return error;
    }
    if (S_ISLNK(st.st_mode)) {
        // The name the system gives an open file that has none of its own
        // (/dev/stdout of a pipe): the file it stands for is the one there.
        if (onProc_ && ::fstatat(Fd(), name_.c_str(), &st, 0) == 0) return 0;
        why = BecameLinkText;
        return ChangedFile;
    }
    return TheirsRefusal(theirs_, &st, why);
}

std::string OpenFolder::PathOf(const std::string& name) const {
    if (path_ == ".") return name;
    // A folder path that ends in a slash gets no second one: "/" and "a" give "/a".
    if (!path_.empty() && path_.back() == '/') return path_ + name;
    return path_ + "/" + name;
}

int OpenFolder::Look(const std::string& name, struct stat& st) const {
    return ::fstatat(Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

int OpenFolder::LookAtItself(struct stat& st) const { return ::fstat(Fd(), &st); }

int OpenFolder::OpenFile(const std::string& name, int flags, mode_t mode, bool follow) const {
    return ::openat(Fd(), name.c_str(), flags | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), mode);
}

int OpenFolder::MakeNew(std::string& pattern) const {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        FillPattern(pattern);
        const int fd = OpenFile(pattern, O_RDWR | O_CREAT | O_EXCL, 0600);
        // Only a taken name is worth another try; any other error would meet the next name too,
        // and goes back with its errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int OpenFolder::Rename(const std::string& from, const std::string& to) const {
    return ::renameat(Fd(), from.c_str(), Fd(), to.c_str());
}

int OpenFolder::RenameNoReplace(const std::string& from, const std::string& to) const {
    if (::renameat2(Fd(), from.c_str(), Fd(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean that the flag is not supported; others, EEXIST among them, are
    // the answer itself.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without that rename: a second name, then the first one
    // taken away; without links, a rename to a name seen free.
    if (::linkat(Fd(), from.c_str(), Fd(), to.c_str(), 0) == 0) {
        Remove(from);
        return 0;
    }
    if (errno == EEXIST) return -1;
    struct stat st {};
    // Look does not follow links, so even a link that leads nowhere counts as a taken name.
    if (Look(to, st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return Rename(from, to);
}

int OpenFolder::Remove(const std::string& name) const { return ::unlinkat(Fd(), name.c_str(), 0); }

void OpenFolder::Sync() const {
    // fsync fails with EBADF on an O_PATH descriptor, so the same folder is opened again for
    // reading, through "." and not through its path.
    const int fd = ::openat(Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

size_t OpenFolder::NameMax() const {
    const long limit = ::fpathconf(Fd(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : NAME_MAX;
}

}  // namespace AtomicFile
