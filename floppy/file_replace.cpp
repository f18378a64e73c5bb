// Safe replacement of a disk image file.
#include "floppy/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "config/atomic_file.h"

bool FileCanBeReplaced(const char* path) {
    if (!path) return false;
    const std::string target = AtomicFile::Target(path);
    struct stat st;
    if (target.empty() || stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(target.c_str(), W_OK) == 0 && access(AtomicFile::FolderOf(target).c_str(), W_OK | X_OK) == 0;
}

bool ReplaceFileContents(const char* path, const uint8_t* bytes, size_t count) {
    if (!path) {
        errno = ENOENT;
        return false;
    }
    return AtomicFile::Write(path, bytes, count);
}
