// A shared folder as /tmp is one, made inside a test's own folder: sticky and
// writable for all, or a group's project folder (2775), and a link planted
// in it by a user of the test's choice. Giving files away needs root.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace SharedFolder {

// A user who is neither root nor the unprivileged user of the tests.
constexpr uid_t Stranger = 65533;

// Makes the folder at path, 01777 and owned by owner; false when it cannot.
inline bool Make(const std::string& path, uid_t owner) {
    return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), owner, owner) == 0 &&
           ::chmod(path.c_str(), 01777) == 0;
}

// The group of a project folder that its members share.
constexpr gid_t Group = 65530;

// Makes the folder at path, 02775, owned by owner and the group Group: its
// members may put files and links in it; false when it cannot.
inline bool MakeForGroup(const std::string& path, uid_t owner) {
    return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), owner, Group) == 0 &&
           ::chmod(path.c_str(), 02775) == 0;
}

// How the program names a file's owner: "NAME (uid N)", or "uid N".
inline std::string OwnerName(uid_t uid) {
    const struct passwd* p = ::getpwuid(uid);
    const std::string id = "uid " + std::to_string(uid);
    return p != nullptr ? std::string(p->pw_name) + " (" + id + ")" : id;
}

// Why a name of the working folder that another user has taken is not used,
// as the program says it: the name itself (folder empty) or a folder on its
// way.
inline std::string NotOwnText(uid_t owner, const std::string& folder = {}) {
    return (folder.empty() ? std::string("it") : "the folder " + folder) + " belongs to " + OwnerName(owner) +
           ", not to this user, in a folder anyone may write";
}

// Why a name is not followed through another user's link in a shared
// folder, as the program says it: the name is that link itself, or it leads
// through the link at `link` (the path the walk met it at).
inline std::string TheirLinkText(uid_t owner) {
    return "it is a link that another user, " + OwnerName(owner) + ", put in a shared folder";
}
inline std::string ThroughTheirLinkText(const std::string& link, uid_t owner) {
    return "it leads through " + link + ", a link that another user, " + OwnerName(owner) + ", put in a shared folder";
}

// The links that a name's middle part may be, in a folder anyone may write:
// another user's link to a folder of root's, which the name may not lead
// through; root's own link to it, and his link to a folder of his own, which
// it may.
struct MiddleLink {
    const char* link;  // its name in the shared folder
    uid_t owner;
    const char* to;  // the folder it leads to, in the working folder
    bool followed;
};
inline constexpr MiddleLink MiddleLinks[] = {
    {"theirs", Stranger, "private", false}, {"roots", 0, "private", true}, {"his", Stranger, "his", true}};
// Makes, in the working folder, the folders they are in and lead to: shared
// (01777, root's), private (0700, root's) and his (0755, the other user's);
// false when it cannot.
inline bool MakeMiddleLinkFolders() {
    return Make("shared", 0) && ::mkdir("private", 0700) == 0 && ::mkdir("his", 0755) == 0 &&
           ::chown("his", Stranger, Stranger) == 0;
}

// Puts a link at `link` that says `to`, as `owner` would; false when it cannot.
inline bool Plant(const std::string& link, const std::string& to, uid_t owner) {
    return ::symlink(to.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), owner, owner) == 0;
}

}  // namespace SharedFolder
