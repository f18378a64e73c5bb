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
#include "files/open_folder.h"
#include "files/working_names.h"
#include "files/write_way.h"

namespace {

// A stream on a new file's descriptor fd; null, with errno, when fd is -1
// or the stream cannot be had (the file is then closed).
std::FILE* StreamOf(int fd) {
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
    }
    return file;
}

// The folder of the last part of `path`, walked as every name is (never
// through another user's link in a shared folder to a folder not his); the
// last part itself is left to the caller, a name in it, never followed.
bool OpenFolderOf(const char* path, AtomicFile::OpenFolder& folder) {
    if (path != nullptr) return folder.OpenItself(AtomicFile::FolderOf(path));
    errno = ENOENT;
    return false;
}

}  // namespace

std::FILE* CreateNewFile(const char* path) {
    AtomicFile::OpenFolder folder;
    if (!OpenFolderOf(path, folder)) return nullptr;
    return StreamOf(folder.OpenFile(AtomicFile::NameOf(path), O_WRONLY | O_CREAT | O_EXCL, 0666));
}

bool TakeChosenFile(const std::string& path, ChosenFile& chosen, std::string& why) {
    chosen = {};
    chosen.path = path;
    // Only looked at: a device or a FIFO is not opened before it is written.
    if (!chosen.folder.Open(path, why)) {
        const int error = errno;
        chosen.target = chosen.folder.Target();
        if (error == AtomicFile::LinkRefused || error == ELOOP) {
            errno = error;
            return false;
        }
        return true;  // gone already: a new file
    }
    chosen.target = chosen.folder.Target();
    if (!chosen.folder.There()) return true;
    const struct stat& st = chosen.folder.Judged();
    chosen.there = true;
    chosen.device = st.st_dev;
    chosen.inode = st.st_ino;
    chosen.kind = st.st_mode & S_IFMT;
    if (const int refused = AtomicFile::StraightRefusal(chosen.folder, st, why)) {
        errno = refused;
        return false;
    }
    return true;
}

int StillChosen(const ChosenFile& chosen, std::string& why) {
    // The name walked again, and judged as a write would judge it.
    AtomicFile::OpenFolder now;
    if (!now.Open(chosen.path, why)) {
        const int error = errno;
        if (error == AtomicFile::LinkRefused || error == ELOOP) return error;
        why = NotChosenText;
        return AtomicFile::ChangedFile;
    }
    struct stat st {};
    if (now.Target() != chosen.target || !chosen.folder.IsOpen()) {
        why = NotChosenText;
        return AtomicFile::ChangedFile;
    }
    if (const int judged = chosen.folder.Judge(st, why); judged != 0 && judged != ENOENT) return judged;
    if (st.st_dev != chosen.device || st.st_ino != chosen.inode || (st.st_mode & S_IFMT) != chosen.kind ||
        st.st_ino == 0) {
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
    AtomicFile::OpenFolder folder;
    struct stat st {};
    const std::string name = path != nullptr ? AtomicFile::NameOf(path) : "";
    if (!made.regular || !OpenFolderOf(path, folder) || folder.Look(name, st) != 0) return;
    if (S_ISREG(st.st_mode) && st.st_dev == made.device && st.st_ino == made.inode) folder.Remove(name);
}

bool NameTaken(const char* path) {
    AtomicFile::OpenFolder folder;
    struct stat st {};
    return OpenFolderOf(path, folder) && folder.Look(AtomicFile::NameOf(path), st) == 0;
}

int ChooseNumber(const NumberedName& nameOf, int first) {
    int n = first;
    while (NameTaken(nameOf(n))) ++n;
    return n;
}

std::FILE* CreateNumberedFile(const NumberedName& nameOf, int& number) {
    // The numbered files go into a folder of the working folder's (shot,
    // Sound): one that another user put there, where anyone may write, is
    // not this user's to fill. It is opened once, judged on that handle,
    // and every file is made in it: a folder swapped in after the look
    // takes none.
    const std::string folderName = AtomicFile::FolderOf(nameOf(number));
    if (!AtomicFile::MayUseHere(folderName)) {
        errno = EACCES;
        return nullptr;
    }
    AtomicFile::OpenFolder folder;
    if (!folder.OpenItself(folderName)) return nullptr;
    if (!AtomicFile::MayUseOpened(folder, folderName)) {
        errno = EACCES;
        return nullptr;
    }
    for (;;) {
        const int fd = folder.OpenFile(AtomicFile::NameOf(nameOf(number)), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) return StreamOf(fd);
        struct stat st {};
        do ++number;
        while (folder.Look(AtomicFile::NameOf(nameOf(number)), st) == 0);
    }
}

bool WriteFailure::Check(bool ok) {
    if (!ok && error == 0) error = errno;
    return ok;
}

std::string FailureReason(int error, const char* otherwise) { return error != 0 ? std::strerror(error) : otherwise; }
