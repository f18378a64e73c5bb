// The write into the file itself, its old contents kept in a copy meanwhile.
#include "files/write_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/ending_signals.h"
#include "files/links.h"
#include "files/whole_file.h"

namespace AtomicFile {

namespace {

// Copies `old` to a new file beside target, on the disk before the write
// begins; its name, or empty with why.
std::string CopyBeside(const std::string& target, std::string_view old, std::string& why) {
    std::string name = PatternBeside(target, BackupTag);
    const int fd = MakeNew(name);
    if (fd < 0) {
        why = std::strerror(errno);
        return {};
    }
    const bool ok = WriteAll(fd, old) && ::fsync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0 || !ok) {
        why = std::strerror(ok ? errno : error);
        ::unlink(name.c_str());
        return {};
    }
    SyncFolderOf(name);
    return name;
}

}  // namespace

bool WriteInPlace(const std::string& target, std::string_view bytes, const FileId& loaded, FileId* written,
                  std::string& why) {
    auto fail = [&why](int error, std::string text) {
        why = text.empty() ? std::strerror(error) : std::move(text);
        errno = error;
        return false;
    };
    // A kill is the only end that can come while the file is half written;
    // the copy of its old contents is there for that.
    const EndingSignalsHeld held;
    const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno == ELOOP && loaded.known ? ChangedFile : errno, errno == ELOOP && loaded.known ? ChangedText : "");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno, {});
    if (!S_ISREG(st.st_mode)) return fail(loaded.known ? ChangedFile : ENOTSUP, loaded.known ? ChangedText : "it is not a regular file");
    if (loaded.known)
        if (const int changed = StillLoaded(fd, loaded)) return fail(changed, NotLoadedText(changed));

    std::string old;
    if (!ReadAll(fd, old)) return fail(errno, std::string("its contents cannot be read: ") + std::strerror(errno));
    std::string noCopy;
    const std::string copy = CopyBeside(target, old, noCopy);
    if (copy.empty())
        std::fprintf(stderr, "ostra: no copy of the old contents of %s could be made before it is written into: %s\n",
                     target.c_str(), noCopy.c_str());
    auto failed = [&](int error, const char* what) {
        std::string text = std::string(what) + " " + target + ": " + std::strerror(error);
        text += copy.empty() ? std::string("; no copy of its old contents could be made (") + noCopy + ")"
                             : "; its old contents are kept in " + copy;
        return fail(error, text);
    };
    // The room a longer file needs is taken first, so that a full disk fails
    // the write before any of the old contents is written over. A file
    // system that cannot set room aside simply has the bytes written (a FAT
    // file system through FUSE refuses with EPERM).
    if (bytes.size() > old.size() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL && errno != EPERM) {
        const int error = errno;
        if (!copy.empty()) {
            ::unlink(copy.c_str());  // nothing was written over
            SyncFolderOf(copy);
        }
        return fail(error, std::string("there is no room for ") + target + " to grow: " + std::strerror(error));
    }
    if (!WriteAllAt(fd, bytes, 0)) return failed(errno, "cannot write into");
    if (bytes.size() < old.size() && ::ftruncate(fd, off_t(bytes.size())) != 0) return failed(errno, "cannot shorten");
    if (::fsync(fd) != 0) return failed(errno, "cannot bring to the disk");
    if (written != nullptr) *written = Remember(IdOf(fd), bytes);
    if (!copy.empty()) {
        ::unlink(copy.c_str());
        SyncFolderOf(copy);
    }
    return true;
}

}  // namespace AtomicFile
