// Whole-file replacement through a temporary file and rename.
#include "config/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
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

// Whether the link at `link` (lstat gave `st`) may be followed for a write:
// outside a sticky folder that all may write, always; in one, only when it
// is this user's or the folder's owner's.
bool MayFollow(const std::string& link, const struct stat& st) {
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return st.st_uid == ::geteuid() || st.st_uid == folder.st_uid;
}

// Whether the text of the link at `link` is the name the system gives on
// /proc to an open file that has none of its own ("pipe:[N]", "socket:[N]").
bool NamelessOpenFile(const std::string& link, const std::string& says) {
    struct statfs fs {};
    return says[0] != '/' && ::statfs(FolderOf(link).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Target, which also counts the links followed before it ends or refuses one.
std::string Follow(const std::string& path, int& followed) {
    std::string at = path;
    for (followed = 0; followed <= MaxLinks; ++followed) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (!MayFollow(at, st)) {
            errno = LinkRefused;
            return {};
        }
        std::string link(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n <= 0) return at;  // changed meanwhile: the path as it stands
        link.resize(static_cast<size_t>(n));
        if (NamelessOpenFile(at, link)) return at;
        if (link[0] == '/' || at.find('/') == std::string::npos)
            at = link;
        else
            at = FolderOf(at) + "/" + link;
    }
    errno = ELOOP;
    return {};
}

// Why Follow gave no file, in words.
std::string NotFollowedText(int error, int followed) {
    if (error != LinkRefused) return std::strerror(error);
    return followed == 0 ? LinkRefusedText : LinkOnTheWayText;
}

// A value the system gives in two calls, its size and then its bytes (an
// extended attribute, the list of their names): `get(buffer, size)` gives
// the bytes it put there, or -1 with errno. One that grew between the calls
// is asked for again.
template <typename Get>
bool ReadSized(std::string& value, Get get) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t n = size == 0 ? 0 : get(value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// One extended attribute of the file at path (no link); false, with errno,
// when it cannot be read.
bool ReadAttribute(const std::string& path, const char* name, std::string& value) {
    return ReadSized(value, [&](char* buffer, size_t size) { return ::lgetxattr(path.c_str(), name, buffer, size); });
}

// The names of the extended attributes of the file at path (no link), each
// ended by a zero; none on a file system without them.
bool AttributeNames(const std::string& path, std::string& names) {
    if (ReadSized(names, [&](char* buffer, size_t size) { return ::llistxattr(path.c_str(), buffer, size); }))
        return true;
    names.clear();
    return errno == ENOTSUP;
}

constexpr const char* AccessList = "system.posix_acl_access";

// Copies the extended attributes of the file at `from` onto the open file
// `to`, and leaves `to` no access list when the old file has none. The
// access list is part of the permissions: false, with errno and why, when it
// cannot be copied (nor the names read, which would tell whether there is
// one). Any other attribute that cannot be copied is named on standard
// error. After the owner and the mode, which would change the list's mask,
// and after the bytes, whose write removes a file's capabilities.
bool CopyAttributes(const std::string& from, int to, std::string& why) {
    auto listFailed = [&why] {
        const int error = errno;
        why = std::string("its access list cannot be copied: ") + std::strerror(error);
        errno = error;
        return false;
    };
    std::string names;
    if (!AttributeNames(from, names)) return listFailed();
    bool hadList = false;
    for (size_t at = 0, end; (end = names.find('\0', at)) != std::string::npos; at = end + 1) {
        const char* name = names.c_str() + at;
        const bool list = std::strcmp(name, AccessList) == 0;
        hadList = hadList || list;
        std::string value;
        if (!ReadAttribute(from, name, value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
        } else if (::fsetxattr(to, name, value.data(), value.size(), 0) == 0) {
            continue;
        }
        if (list) return listFailed();
        std::fprintf(stderr, "ostra: cannot copy the extended attribute %s of %s: %s\n", name, from.c_str(),
                     std::strerror(errno));
    }
    // A file made in a folder with a default access list gets that list: one
    // the old file did not have would give others rights its owner did not.
    if (!hadList && ::fremovexattr(to, AccessList) != 0 && errno != ENODATA && errno != ENOTSUP) return listFailed();
    return true;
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

// A reason of StillLoaded in words.
const char* NotLoadedText(int changed) { return changed == ModifiedFile ? ModifiedText : ChangedText; }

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
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return NotRegular;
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
    if (error == NotRegular) return NotRegularText;
    return std::strerror(error);
}

std::string RefusalOf(const std::string& path) {
    int followed = 0;
    const std::string target = Follow(path, followed);
    if (target.empty()) return errno == LinkRefused ? NotFollowedText(errno, followed) : std::string();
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
    int followed = 0;
    return Follow(path, followed);
}

bool Write(const std::string& path, std::string_view bytes, const FileId& loaded, FileId* written, std::string* why) {
    // Gives up with errno `error`, which `text` (or the system's text for it)
    // says in words; `tell`: on standard error when nobody asked for them.
    auto fail = [&path, why](int error, std::string text, bool tell = false) {
        if (text.empty()) text = std::strerror(error);
        if (why != nullptr)
            *why = text;
        else if (tell)
            std::fprintf(stderr, "ostra: cannot replace %s: %s\n", path.c_str(), text.c_str());
        errno = error;
        return false;
    };
    if (path.empty()) return fail(ENOENT, {});
    int followed = 0;
    const std::string target = Follow(path, followed);
    if (target.empty()) {
        const int error = errno;
        return fail(error, NotFollowedText(error, followed));
    }
    if (const int changed = loaded.known ? StillLoaded(target, loaded) : 0)
        return fail(changed, NotLoadedText(changed));
    bool readOnly = false;
    if (const int refused = Refusal(target, &readOnly)) return fail(refused, RefusalText(refused, readOnly));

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
    if (fd < 0) return fail(errno, {});

    int failure = 0;          // errno of the first step that failed
    std::string listFailure;  // why the access list could not be copied
    auto step = [&failure](bool done) {
        if (!done && failure == 0) failure = errno != 0 ? errno : EIO;
        return done;
    };
    // A file root writes back stays its owner's; a user who may not give a
    // file away makes the new one theirs. Changing the owner clears the
    // set-id bits, so the mode comes after it, and the access list, whose
    // mask the mode would change, after both.
    bool ok = !replacing || step(KeepOwner(fd, st));
    ok = ok && step(::fchmod(fd, mode) == 0) && step(WriteAll(fd, bytes));
    ok = ok && (!replacing || step(CopyAttributes(target, fd, listFailure))) && step(::fsync(fd) == 0);
    const FileId made = IdOf(fd);
    ok = step(::close(fd) == 0) && ok;
    // The name is looked at once more just before it is replaced.
    int changed = 0;
    if (ok && loaded.known && (changed = StillLoaded(target, loaded)) != 0) {
        errno = changed;
        ok = step(false);
    }
    if (ok) ok = step(::rename(temp.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        if (!listFailure.empty()) return fail(failure, listFailure, true);
        return fail(failure, changed != 0 ? NotLoadedText(changed) : "");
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

bool Write(const std::string& path, const uint8_t* bytes, size_t count, const FileId& loaded, FileId* written,
           std::string* why) {
    return Write(path, std::string_view(reinterpret_cast<const char*>(bytes), count), loaded, written, why);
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
