// Exclusive creation of the recorders' output files, and the file a name
// led to when the user agreed to replace it (see new_file.h).
#include "recorders/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_id.h"
#include "files/links.h"
#include "files/working_names.h"

std::FILE* CreateNewFile(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
    }
    return file;
}

bool TakeChosenFile(const std::string& path, ChosenFile& chosen, std::string& why) {
    chosen = {};
    chosen.path = path;
    int followed = 0;
    chosen.target = AtomicFile::Follow(path, followed);
    if (chosen.target.empty()) {
        const int error = errno;
        why = AtomicFile::NotFollowedText(error, followed);
        errno = error;
        return false;
    }
    // Only looked at: a device or a FIFO is not opened before it is written.
    struct stat st {};
    if (::lstat(chosen.target.c_str(), &st) != 0) return true;  // gone already: a new file
    chosen.there = true;
    chosen.device = st.st_dev;
    chosen.inode = st.st_ino;
    chosen.kind = st.st_mode & S_IFMT;
    return true;
}

int StillChosen(const ChosenFile& chosen, std::string& why) {
    int followed = 0;
    const std::string target = AtomicFile::Follow(chosen.path, followed);
    if (target.empty()) {
        const int error = errno;
        why = AtomicFile::NotFollowedText(error, followed);
        return error;
    }
    struct stat st {};
    if (target != chosen.target || ::lstat(target.c_str(), &st) != 0 || st.st_dev != chosen.device ||
        st.st_ino != chosen.inode || (st.st_mode & S_IFMT) != chosen.kind) {
        why = NotChosenText;
        return AtomicFile::ChangedFile;
    }
    return 0;
}

bool IsChosen(int fd, const ChosenFile& chosen) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == chosen.device && st.st_ino == chosen.inode &&
           (st.st_mode & S_IFMT) == chosen.kind;
}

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
    // The numbered files go into a folder of the working folder's (shot,
    // Sound): one that another user put there, where anyone may write, is
    // not this user's to fill.
    if (!AtomicFile::MayUseHere(AtomicFile::FolderOf(nameOf(number)))) {
        errno = EACCES;
        return nullptr;
    }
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
