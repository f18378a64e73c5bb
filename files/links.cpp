// The link rule.
#include "files/links.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "files/shown.h"

namespace AtomicFile {

LinkKind KindOf(const struct stat& link, const struct stat& folder) {
    const uid_t self = ::geteuid();
    if (link.st_uid == self || link.st_uid == 0) return LinkKind::Free;
    // Nobody but this user (and root) may write the folder: it is this
    // user's, and neither its group nor others have the write bit (with an
    // access list, the group bits are its mask, so no named user or group
    // may write it either).
    if (folder.st_uid == self && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return LinkKind::Free;
    return LinkKind::Theirs;
}

std::string RefusedText(const TheirLink& link) {
    const std::string whose = "a link that another user, " + OwnerName(link.owner) + ", put in a shared folder";
    if (link.itself) return "it is " + whose;
    return "it leads through " + Shown(link.path) + ", " + whose;
}

std::string OwnerName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    const std::string id = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return id;
    return std::string(found->pw_name) + " (" + id + ")";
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
