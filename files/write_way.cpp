// Which way a file is written over.
#include "files/write_way.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "files/links.h"

namespace AtomicFile {

namespace {

// What statx tells of a file beyond stat: its attribute flags and its mount.
struct Looked {
    bool known = false;
    uint64_t attributes = 0;  // STATX_ATTR_* that the file system reports
    uint64_t attributesKnown = 0;
    bool mountKnown = false;
    uint64_t mount = 0;
};

// The file at `name` in the folder (a link itself, not what it leads to);
// "." for the folder itself.
Looked LookAt(const OpenFolder& folder, const char* name) {
    Looked l;
    struct statx sx {};
    if (::statx(folder.Fd(), name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return l;
    l.known = true;
    l.attributes = sx.stx_attributes;
    l.attributesKnown = sx.stx_attributes_mask;
    l.mountKnown = (sx.stx_mask & STATX_MNT_ID) != 0;
    l.mount = sx.stx_mnt_id;
    return l;
}

bool Has(const Looked& l, uint64_t attribute) {
    return (l.attributesKnown & attribute) != 0 && (l.attributes & attribute) != 0;
}

// Whether the file at the folder's name (st) is the root of a mount of its
// own: a single file bound over the name, which no rename may replace.
bool MountPoint(const OpenFolder& folder, const struct stat& st) {
    struct stat in {};
    if (folder.LookAtItself(in) == 0 && in.st_dev != st.st_dev) return true;
    const Looked file = LookAt(folder, folder.Name().c_str());
    if (Has(file, STATX_ATTR_MOUNT_ROOT)) return true;
    const Looked around = LookAt(folder, ".");
    return file.mountKnown && around.mountKnown && file.mount != around.mount;
}

// Whether a file this process makes could be given the owner and group in
// st: root may give any; a user only their own files, and only to a group
// they are in.
bool MayGiveOwner(const struct stat& st) {
    const uid_t self = ::geteuid();
    if (self == 0) return true;
    if (st.st_uid != self) return false;
    if (st.st_gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == st.st_gid) return true;
    return false;
}

// Refusal of the file st describes, at the folder's name.
int RefusalOfFile(const OpenFolder& folder, const struct stat& st, bool* readOnly, const char** flagText) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return NotRegular;
    if ((st.st_mode & 0222) == 0) {
        if (readOnly != nullptr) *readOnly = true;
        return EACCES;
    }
    const Looked l = LookAt(folder, folder.Name().c_str());
    const char* flag = Has(l, STATX_ATTR_IMMUTABLE) ? ImmutableText
                       : Has(l, STATX_ATTR_APPEND)  ? AppendOnlyText
                                                    : nullptr;
    if (flag != nullptr) {
        if (flagText != nullptr) *flagText = flag;
        return EPERM;
    }
    if (::faccessat(folder.Fd(), folder.Name().c_str(), W_OK, AT_EACCESS) != 0) return errno == ENOENT ? 0 : errno;
    return 0;
}

}  // namespace

int Refusal(const OpenFolder& folder, bool* readOnly, const char** flagText, std::string* judgedText) {
    if (readOnly != nullptr) *readOnly = false;
    if (flagText != nullptr) *flagText = nullptr;
    struct stat st {};
    std::string why;
    const int judged = folder.Judge(st, why);
    if (judged == ENOENT) return 0;  // a new file
    if (judged != 0) {
        if (judgedText != nullptr) *judgedText = why;
        return judged;
    }
    return RefusalOfFile(folder, st, readOnly, flagText);
}

int StraightRefusal(const OpenFolder& folder, const struct stat& st, std::string& why) {
    if (!S_ISFIFO(st.st_mode) || st.st_uid == ::geteuid() || st.st_uid == 0) return 0;
    struct stat in {};
    if (folder.LookAtItself(in) != 0) {
        const int error = errno;
        why = std::strerror(error);
        return error;
    }
    if ((in.st_mode & (S_IWGRP | S_IWOTH)) == 0) return 0;
    why = "it is a FIFO that another user, " + OwnerName(st.st_uid) + ", put in a shared folder";
    return EACCES;
}

std::string RefusalText(int error, bool readOnly, const char* flagText) {
    if (readOnly) return ReadOnlyText;
    if (flagText != nullptr) return flagText;
    if (error == NotRegular) return NotRegularText;
    return std::strerror(error);
}

std::string RefusalOf(const std::string& path) {
    OpenFolder folder;
    std::string why;
    if (!folder.Open(path, why)) return errno == LinkRefused ? why : std::string();
    return RefusalOf(folder);
}

std::string RefusalOf(const OpenFolder& folder) {
    bool readOnly = false;
    const char* flag = nullptr;
    std::string judged;
    const int error = Refusal(folder, &readOnly, &flag, &judged);
    if (error == 0) return {};
    return judged.empty() ? RefusalText(error, readOnly, flag) : judged;
}

WayChoice ChooseWay(const std::string& path) {
    WayChoice c;
    std::string why;
    OpenFolder folder;
    if (!folder.Open(path, why)) {
        c.error = errno;
        c.why = why;
        c.target = folder.Target();
        return c;
    }
    return ChooseWay(folder);
}

WayChoice ChooseWay(const OpenFolder& folder) {
    WayChoice c;
    c.target = folder.Target();
    auto none = [&c](int error, std::string why) {
        c.way = Way::None;
        c.error = error;
        c.why = why.empty() ? std::strerror(error) : std::move(why);
        return c;
    };
    struct stat st {};
    std::string judged;
    if (const int error = folder.Judge(st, judged)) {
        if (error != ENOENT) return none(error, judged);
        c.way = Way::Replace;  // a new file
        return c;
    }
    bool readOnly = false;
    const char* flag = nullptr;
    if (const int refused = RefusalOfFile(folder, st, &readOnly, &flag))
        return none(refused, RefusalText(refused, readOnly, flag));
    c.way = Way::InPlace;
    if (MountPoint(folder, st)) {
        c.why = "it is a mount point";
        return c;
    }
    const Looked around = LookAt(folder, ".");
    if (Has(around, STATX_ATTR_APPEND)) return none(EPERM, AppendOnlyFolderText);
    if (Has(around, STATX_ATTR_IMMUTABLE) || ::faccessat(folder.Fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = Has(around, STATX_ATTR_IMMUTABLE) ? EPERM : errno;
        return none(error, std::string(FolderClosedText) + ": " + std::strerror(error));
    }
    // In a sticky folder only the file's owner, the folder's owner and root
    // may rename over a file.
    struct stat in {};
    const uid_t self = ::geteuid();
    if (folder.LookAtItself(in) == 0 && (in.st_mode & S_ISVTX) != 0 && self != 0 && st.st_uid != self &&
        in.st_uid != self) {
        c.why = "it lies in a shared folder and belongs to another user";
        return c;
    }
    if (!MayGiveOwner(st)) {
        c.why = "a new file could not be given its owner and group";
        return c;
    }
    c.way = Way::Replace;
    return c;
}

}  // namespace AtomicFile
