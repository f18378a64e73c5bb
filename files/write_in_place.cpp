// The write into the file itself, its old contents kept in a copy meanwhile.
#include "files/write_in_place.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "files/ending_signals.h"
#include "files/links.h"
#include "files/whole_file.h"
#include "files/write_way.h"

namespace AtomicFile {

namespace {

// Gives the whole file at `from` a name of the pattern (its XXXXXX made of
// random letters) where no file is, never over one that is there; the name,
// or empty with errno.
std::string NameWithoutReplacing(const std::string& from, const std::string& pattern) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = Letters[random() % (sizeof Letters - 1)];
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system without that rename: a second name, then the first
        // one taken away; without links, a rename to a name seen free.
        if (::link(from.c_str(), name.c_str()) == 0) {
            ::unlink(from.c_str());
            return name;
        }
        if (errno == EEXIST) continue;
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (::rename(from.c_str(), name.c_str()) == 0) return name;
        return {};
    }
    errno = EEXIST;
    return {};
}

// Copies `old` to a new file beside target, on the disk before the write
// begins; its name, or empty with why. It is written under a temporary name
// and named a backup only once it is whole, so that a kill meanwhile never
// leaves a backup that holds a part of the old contents.
std::string CopyBeside(const std::string& target, std::string_view old, std::string& why) {
    std::string temp = PatternBeside(target, ".");
    const int fd = MakeNew(temp);
    if (fd < 0) {
        why = std::strerror(errno);
        return {};
    }
    const bool ok = WriteAll(fd, old) && ::fsync(fd) == 0;
    const int error = errno;
    std::string name;
    if (::close(fd) == 0 && ok) name = NameWithoutReplacing(temp, PatternBeside(target, BackupTag));
    if (name.empty()) {
        why = std::strerror(ok ? errno : error);
        ::unlink(temp.c_str());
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
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closeIn{fd};
    // A link in the file's place.
    if (fd < 0) return errno == ELOOP && loaded.known ? fail(ChangedFile, ChangedText) : fail(errno, {});
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno, {});
    if (!S_ISREG(st.st_mode)) return loaded.known ? fail(ChangedFile, ChangedText) : fail(NotRegular, NotRegularText);
    if (loaded.known)
        if (const int changed = StillLoaded(fd, loaded)) return fail(changed, NotLoadedText(changed));
    std::string old;
    if (!ReadAll(fd, old)) return fail(errno, std::string("its contents cannot be read: ") + std::strerror(errno));
    // Written through a descriptor of its own, opened once the reads are
    // done: a file system through FUSE may drop a write made through a
    // descriptor already read from, or open while another reads.
    const int out = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    Closer closeOut{out};
    if (out < 0) return errno == ELOOP && loaded.known ? fail(ChangedFile, ChangedText) : fail(errno, {});
    struct stat at {};
    if (::fstat(out, &at) != 0) return fail(errno, {});
    if (at.st_dev != st.st_dev || at.st_ino != st.st_ino) return fail(ChangedFile, ChangedText);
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
    // system that cannot set room aside simply has the bytes written.
    if (bytes.size() > old.size() && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        const int error = errno;
        if (!copy.empty()) {
            ::unlink(copy.c_str());  // nothing was written over
            SyncFolderOf(copy);
        }
        return fail(error, std::string("there is no room for ") + target + " to grow: " + std::strerror(error));
    }
    if (!WriteAllAt(out, bytes, 0)) return failed(errno, "cannot write into");
    if (bytes.size() < old.size() && ::ftruncate(out, off_t(bytes.size())) != 0) return failed(errno, "cannot shorten");
    if (::fsync(out) != 0) return failed(errno, "cannot bring to the disk");
    if (written != nullptr) *written = Remember(IdOf(out), bytes);
    if (!copy.empty()) {
        ::unlink(copy.c_str());
        SyncFolderOf(copy);
    }
    return true;
}

}  // namespace AtomicFile
