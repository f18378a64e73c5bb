// The link rule: which symbolic links a name may be followed through, for a
// read or a write. A link is followed when it is this user's (the effective
// one's) or root's, when nobody but this user may write the folder it is
// in, or when its owner also owns what it leads to (a user's own link to his
// own file or folder, in a folder of his or a shared one). Any other link,
// in a folder that others may write, sticky or not, could lead the name
// anywhere: another user's link to someone else's file or folder, or to a
// name that does not exist yet, is refused, for root too and whatever the
// machine's fs.protected_symlinks says. The rule holds for every link a name
// meets, whatever part of the name it stands for: the walk (walk.h) reads
// each link on its way and judges it here.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

namespace AtomicFile {

// The errno value of a name that is, or leads through, a link that another
// user put in a folder others may write, as the system gives when it
// protects links; RefusedText says it in words.
inline constexpr int LinkRefused = EACCES;

// What a link is for a name that meets it.
enum class LinkKind {
    Free,    // this user's link or root's, or any link in a folder that
             // nobody but this user may write, which no one else can have
             // put there
    Theirs,  // another user's link in a folder others may write: followed
             // only to a file or folder of his own, which he could write
             // himself
};
// `link` is the link itself, `folder` the folder it lies in, both looked at
// on their own descriptors.
LinkKind KindOf(const struct stat& link, const struct stat& folder);

// Another user's link that a name met (LinkKind::Theirs): the link as the
// walk met it, for words, and whose it is. `itself` when it is the name's own
// last part, not a part on its way.
struct TheirLink {
    std::string path;
    uid_t owner = 0;
    bool itself = false;
};
// Why the name is not followed through that link, in words that name the
// link and its owner.
std::string RefusedText(const TheirLink& link);

// "NAME (uid N)", or "uid N" for an owner the system has no name for.
std::string OwnerName(uid_t uid);

// The folder a path lies in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The last part of a path.
std::string NameOf(const std::string& path);

}  // namespace AtomicFile
