// Safe replacement of a disk image file.
#include "floppy/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The file a path ends at (a link is followed, so that the link survives).
std::string ResolvedPath(const char* path) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved)) return resolved;
    return path;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool FileCanBeReplaced(const char* path) {
    std::string target = ResolvedPath(path);
    struct stat st;
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(target.c_str(), W_OK) == 0 && access(FolderOf(target).c_str(), W_OK | X_OK) == 0;
}

bool ReplaceFileContents(const char* path, const uint8_t* bytes, size_t count) {
    const std::string target = ResolvedPath(path);
    const std::string folder = FolderOf(target);
    std::string temp = folder + "/.ostra-save-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    int failure = 0;  // errno of the first step that failed
    auto step = [&](bool done) {
        if (!done && ok) failure = errno;
        ok = ok && done;
    };
    struct stat st;
    if (stat(target.c_str(), &st) == 0) step(fchmod(fd, st.st_mode & 07777) == 0);
    for (size_t done = 0; ok && done < count;) {
        ssize_t n = write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            errno = ENOSPC;
            step(false);
        } else if (errno != EINTR) {
            step(false);
        }
    }
    if (ok) step(fsync(fd) == 0);
    step(close(fd) == 0);
    if (ok) step(rename(temp.c_str(), target.c_str()) == 0);
    if (!ok) {
        unlink(temp.c_str());
        errno = failure;
        return false;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
