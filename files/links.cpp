// Following a name's links for a write.
#include "files/links.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>

namespace AtomicFile {

namespace {

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;

// Whether nobody but this user (and root) may write the folder: it is this
// user's, and neither its group nor others have the write bit (with an
// access list, the group bits are its mask, so no named user or group may
// write it either).
bool OnlyMineToWrite(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// What a link (lstat gave `st`) is for a write.
enum class LinkKind {
    Free,      // this user's link or root's, or any link in a folder that
               // nobody but this user may write, which no one else can have
               // put there
    IfTheirs,  // another user's link to a file of his own, which he could
               // write himself: followed only to a file of his
    Refused,   // another user's link to someone else's file, or to nothing
               // yet, which could lead the write anywhere
};

LinkKind KindOf(const std::string& link, const struct stat& st) {
    if (st.st_uid == ::geteuid() || st.st_uid == 0 || OnlyMineToWrite(FolderOf(link))) return LinkKind::Free;
    struct stat end {};
    if (::stat(link.c_str(), &end) == 0 && end.st_uid == st.st_uid) return LinkKind::IfTheirs;
    return LinkKind::Refused;
}

// Whether the text of the link at `link` is the name the system gives on
// /proc to an open file that has none of its own ("pipe:[N]", "socket:[N]").
bool NamelessOpenFile(const std::string& link, const std::string& says) {
    struct statfs fs {};
    return says[0] != '/' && ::statfs(FolderOf(link).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

std::string Follow(const std::string& path, int& followed, LinkOwners* owners) {
    if (owners != nullptr) *owners = {};
    std::string at = path;
    for (followed = 0; followed <= MaxLinks; ++followed) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        const LinkKind kind = KindOf(at, st);
        if (kind == LinkKind::Refused) {
            errno = LinkRefused;
            return {};
        }
        if (kind == LinkKind::IfTheirs && owners != nullptr) {
            if (owners->uids.empty()) owners->first = followed;
            owners->uids.push_back(st.st_uid);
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

std::string Target(const std::string& path) {
    int followed = 0;
    return Follow(path, followed);
}

std::string NotFollowedText(int error, int followed) {
    if (error != LinkRefused) return std::strerror(error);
    return followed == 0 ? LinkRefusedText : LinkOnTheWayText;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace AtomicFile
