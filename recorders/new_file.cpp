// Exclusive creation of the recorders' output files (see new_file.h).
#include "recorders/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::FILE* CreateOutputFile(const char* path, bool replace) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
    }
    return file;
}

std::FILE* CreateNewFile(const char* path) { return CreateOutputFile(path, false); }

MadeFile MadeFileOf(std::FILE* file) {
    struct stat st;
    if (file == nullptr || ::fstat(::fileno(file), &st) != 0) return {};
    return {S_ISREG(st.st_mode), st.st_dev, st.st_ino};
}

void RemoveMadeFile(const char* path, const MadeFile& made) {
    struct stat st;
    if (!made.regular || ::lstat(path, &st) != 0) return;
    if (S_ISREG(st.st_mode) && st.st_dev == made.device && st.st_ino == made.inode) ::unlink(path);
}

bool NameTaken(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0;
}

int ChooseNumber(const NumberedName& nameOf, int first) {
    int n = first;
    while (NameTaken(nameOf(n))) ++n;
    return n;
}

std::FILE* CreateNumberedFile(const NumberedName& nameOf, int& number) {
    for (;;) {
        std::FILE* file = CreateNewFile(nameOf(number));
        if (file != nullptr || errno != EEXIST) return file;
        number = ChooseNumber(nameOf, number + 1);
    }
}

bool WriteFailure::Check(bool ok) {
    if (!ok && error == 0) error = errno;
    return ok;
}

std::string FailureReason(int error, const char* otherwise) { return error != 0 ? std::strerror(error) : otherwise; }
