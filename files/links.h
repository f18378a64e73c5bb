// The file a name that may be a symbolic link ends at, for a write: links are
// followed, but never one that another user put in a shared folder.
#pragma once

#include <cerrno>
#include <string>

namespace AtomicFile {

// The errno value of a path that is, or leads through, a link that another
// user put in a sticky folder all may write (a shared /tmp), as the system
// gives when it protects links; LinkRefusedText and LinkOnTheWayText say it
// in words, for the path's own name and for a link further on.
inline constexpr int LinkRefused = EACCES;
inline constexpr const char* LinkRefusedText = "it is a link that another user put in a shared folder";
inline constexpr const char* LinkOnTheWayText = "it leads through a link that another user put in a shared folder";

// The file a path ends at: while the path names a symbolic link, the link's
// target (a relative one taken from the link's folder), at most 40 links deep.
// A target that does not exist yet is the file to be made. A link in a sticky
// folder that all may write is followed only when it is this user's (the
// effective one's) or the folder's owner's, as the system protects links
// when asked to (fs.protected_symlinks), whatever the machine's setting and
// for root too: another user's link there could lead a write anywhere. A link
// the system keeps on /proc for an open file that has no name (as
// /dev/stdout is for a pipe: "pipe:[N]") is where the path ends. Empty, with
// errno ELOOP, when the links do not end, or LinkRefused at a link that may
// not be followed.
std::string Target(const std::string& path);
// Target, which also counts the links followed before it ends or refuses one.
std::string Follow(const std::string& path, int& followed);
// Why Follow gave no file (its errno and count), in words.
std::string NotFollowedText(int error, int followed);

// The folder a path lies in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The last part of a path.
std::string NameOf(const std::string& path);

}  // namespace AtomicFile
