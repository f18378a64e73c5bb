// Opening a regular file for reading without blocking on anything else.
#include "machine/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/walk.h"

std::FILE* OpenRegularFile(const char* path, std::string* why) {
    std::string reason;
    auto fail = [&](int error, const char* text = nullptr) -> std::FILE* {
        if (why != nullptr) *why = text != nullptr ? text : std::strerror(error);
        errno = error;
        return nullptr;
    };
    if (path == nullptr) return fail(ENOENT);
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the type is then
    // checked on what was opened, so nothing can swap the file in between.
    const int fd = AtomicFile::OpenToRead(path, O_NONBLOCK | O_NOCTTY, reason);
    if (fd < 0) return fail(errno, reason.c_str());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ENOENT, NotRegularFileText);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    return file;
}
