// Whole-file replacement through a temporary file and rename.
#include "config/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/regular_file.h"

namespace AtomicFile {

namespace {

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;

// Gives the new file the old one's owner and group; a process without the
// right to (EPERM) or an owner it cannot name (EINVAL, in a user namespace
// that does not map it) leaves the new file its own.
bool KeepOwner(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 || errno == EPERM || errno == EINVAL;
}

}  // namespace

// A write that takes nothing means the disk is full.
bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string Target(const std::string& path) {
    std::string at = path;
    for (int links = 0; links <= MaxLinks; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string link(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n <= 0) return at;  // changed meanwhile: the path as it stands
        link.resize(static_cast<size_t>(n));
        if (link[0] == '/' || at.find('/') == std::string::npos)
            at = link;
        else
            at = FolderOf(at) + "/" + link;
    }
    errno = ELOOP;
    return {};
}

bool Write(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = Target(path);
    if (target.empty()) return false;

    // mkstemp creates the file 0600; keep an existing file's permissions, and
    // give a new one the usual ones the umask allows.
    struct stat st {};
    mode_t mode;
    const bool replacing = ::stat(target.c_str(), &st) == 0;
    if (replacing) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;

    int failure = 0;  // errno of the first step that failed
    auto step = [&failure](bool done) {
        if (!done && failure == 0) failure = errno != 0 ? errno : EIO;
        return done;
    };
    // A file root writes back stays its owner's; a user who may not give a
    // file away makes the new one theirs. Changing the owner clears the
    // set-id bits, so the mode comes after it.
    bool ok = !replacing || step(KeepOwner(fd, st));
    ok = ok && step(::fchmod(fd, mode) == 0) && step(WriteAll(fd, bytes)) && step(::fsync(fd) == 0);
    ok = step(::close(fd) == 0) && ok;
    if (ok) ok = step(::rename(temp.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        errno = failure;
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool Write(const std::string& path, const uint8_t* bytes, size_t count) {
    return Write(path, std::string_view(reinterpret_cast<const char*>(bytes), count));
}

bool Read(const std::string& path, std::string& bytes, size_t limit) {
    bytes.clear();
    std::FILE* f = OpenRegularFile(path.c_str());
    if (!f) return false;
    char buf[4096];
    size_t n;
    while (bytes.size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const int error = std::ferror(f) ? (errno != 0 ? errno : EIO) : bytes.size() > limit ? EFBIG : 0;
    std::fclose(f);
    if (error != 0) {
        bytes.clear();
        errno = error;
    }
    return error == 0;
}

}  // namespace AtomicFile
