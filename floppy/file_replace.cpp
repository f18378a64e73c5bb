// Safe replacement of a disk image file.
#include "floppy/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

bool FileCanBeReplaced(const char* path, std::string* why) {
    std::string unused;
    if (!why) why = &unused;
    if (!path) {
        *why = std::strerror(ENOENT);
        return false;
    }
    const std::string target = AtomicFile::Target(path);
    if (target.empty()) {
        // A link the replace does not follow says so; endless links in the
        // system's words.
        const int error = errno;
        *why = AtomicFile::RefusalOf(path);
        if (why->empty()) *why = std::strerror(error);
        return false;
    }
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = AtomicFile::NotRegularText;
        return false;
    }
    // Root may write any file, but not one its user marked read-only, and a
    // rename over another user's file in a sticky folder would fail at the end.
    bool readOnly = false;
    if (const int refused = AtomicFile::Refusal(target, &readOnly)) {
        *why = AtomicFile::RefusalText(refused, readOnly);
        return false;
    }
    if (access(AtomicFile::FolderOf(target).c_str(), W_OK | X_OK) != 0) {
        *why = std::string("its folder takes no new files: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool ReplaceFileContents(const char* path, const uint8_t* bytes, size_t count, const AtomicFile::FileId& loaded,
                         AtomicFile::FileId* written, std::string* why) {
    if (!path) {
        if (why) *why = std::strerror(ENOENT);
        errno = ENOENT;
        return false;
    }
    return AtomicFile::Write(path, bytes, count, loaded, written, why);
}
