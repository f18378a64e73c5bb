// The file a name that may be a symbolic link ends at, for a write: links are
// followed, but never one that another user put in a shared folder.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <vector>

namespace AtomicFile {

// The errno value of a path that is, or leads through, a link that another
// user put in a folder others may write (a shared /tmp, a group's project
// folder), as the system gives when it protects links; LinkRefusedText and
// LinkOnTheWayText say it in words, for the path's own name and for a link
// further on.
inline constexpr int LinkRefused = EACCES;
inline constexpr const char* LinkRefusedText = "it is a link that another user put in a shared folder";
inline constexpr const char* LinkOnTheWayText = "it leads through a link that another user put in a shared folder";

// The file a path ends at: while the path names a symbolic link, the link's
// target (a relative one taken from the link's folder), at most 40 links deep.
// A target that does not exist yet is the file to be made. A link is
// followed only when it is this user's (the effective one's) or root's, when
// its owner also owns the file it leads to (a user's own link to his own
// file, in a folder of his or a shared one), or when nobody but this user may
// write the folder it is in. Any other link, in a folder that others may
// write, sticky or not, could lead a write anywhere: another user's link to
// someone else's file, or to a name that does not exist yet, is refused, for
// root too and whatever the machine's fs.protected_symlinks says. A link
// the system keeps on /proc for an open file that has no name (as
// /dev/stdout is for a pipe: "pipe:[N]") is where the path ends. Empty, with
// errno ELOOP, when the links do not end, or LinkRefused at a link that may
// not be followed.
std::string Target(const std::string& path);
// The owners of the links of other users' that were followed because they
// lead to a file of their own: the file the links end at must still be each
// one's when it is written (OpenFolder judges it so). `first` counts the
// links followed before the first of them.
struct LinkOwners {
    std::vector<uid_t> uids;
    int first = 0;
};

// Target, which also counts the links followed before it ends or refuses one,
// and learns, when given, the LinkOwners of the links followed.
std::string Follow(const std::string& path, int& followed, LinkOwners* owners = nullptr);
// Why Follow gave no file (its errno and count), in words.
std::string NotFollowedText(int error, int followed);

// The folder a path lies in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The last part of a path.
std::string NameOf(const std::string& path);

}  // namespace AtomicFile
