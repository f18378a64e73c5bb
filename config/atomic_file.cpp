// Whole-file replacement through a temporary file and rename.
#include "config/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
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

// The temporary file's name beside target: TARGET.XXXXXX, with the target's
// own name cut where the whole would pass the folder's name limit.
std::string TemporaryName(const std::string& target) {
    const std::string folder = FolderOf(target);
    const size_t slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    constexpr size_t Suffix = 7;  // ".XXXXXX"
    const size_t keep = std::min(name.size(), static_cast<size_t>(limit) > Suffix ? size_t(limit) - Suffix : 1);
    return target.substr(0, target.size() - name.size()) + name.substr(0, keep) + ".XXXXXX";
}

int64_t ModifiedNs(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// Whether target is still the file that was loaded, as it was: 0 when it is,
// else ChangedFile or ModifiedFile.
int StillLoaded(const std::string& target, const FileId& loaded) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != loaded.device ||
        st.st_ino != loaded.inode)
        return ChangedFile;
    return st.st_size == loaded.size && ModifiedNs(st) == loaded.modifiedNs ? 0 : ModifiedFile;
}

}  // namespace

void AddEndingSignals(sigset_t& set) {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2})
        sigaddset(&set, signal);
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    AddEndingSignals(set);
    held_ = ::pthread_sigmask(SIG_BLOCK, &set, &before_) == 0;
}

EndingSignalsHeld::~EndingSignalsHeld() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

FileId IdOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {st.st_dev, st.st_ino, true, st.st_size, ModifiedNs(st)};
}

int Refusal(const std::string& target, bool* readOnly) {
    if (readOnly != nullptr) *readOnly = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return 0;  // a new file
    if ((st.st_mode & 0222) == 0) {
        if (readOnly != nullptr) *readOnly = true;
        return EACCES;
    }
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno == ENOENT ? 0 : errno;
    // In a sticky folder only the file's owner, the folder's owner and root
    // may rename over a file.
    struct stat folder {};
    const uid_t self = ::geteuid();
    if (::stat(FolderOf(target).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && self != 0 &&
        st.st_uid != self && folder.st_uid != self)
        return EPERM;
    return 0;
}

std::string RefusalText(int error, bool readOnly) {
    if (readOnly) return ReadOnlyText;
    if (error == EPERM) return "it lies in a shared folder and belongs to another user";
    return std::strerror(error);
}

std::string RefusalOf(const std::string& path) {
    const std::string target = Target(path);
    if (target.empty()) return {};
    bool readOnly = false;
    const int error = Refusal(target, &readOnly);
    return error != 0 ? RefusalText(error, readOnly) : std::string();
}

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

bool Write(const std::string& path, std::string_view bytes, const FileId& loaded, FileId* written) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = Target(path);
    if (target.empty()) return false;
    if (const int changed = loaded.known ? StillLoaded(target, loaded) : 0) {
        errno = changed;
        return false;
    }
    if (const int refused = Refusal(target)) {
        errno = refused;
        return false;
    }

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
    std::string temp = TemporaryName(target);
    // At an ending signal the default action would end the program with the
    // temporary file still there: the signals wait until it is renamed or
    // removed.
    const EndingSignalsHeld held;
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
    const FileId made = IdOf(fd);
    ok = step(::close(fd) == 0) && ok;
    // The name is looked at once more just before it is replaced.
    if (const int changed = ok && loaded.known ? StillLoaded(target, loaded) : 0) {
        errno = changed;
        ok = step(false);
    }
    if (ok) ok = step(::rename(temp.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        errno = failure;
        return false;
    }
    if (written != nullptr) *written = made;
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool Write(const std::string& path, const uint8_t* bytes, size_t count, const FileId& loaded, FileId* written) {
    return Write(path, std::string_view(reinterpret_cast<const char*>(bytes), count), loaded, written);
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
