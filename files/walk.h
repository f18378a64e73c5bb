// A name walked one part at a time, for every file the programs read or
// write by name.
//
// The system looks a path up anew at every call that names it, and follows
// every link on its way without a look: a link of another user's that stands
// for a folder in the middle of a name (/tmp/x/file, x his link in a shared
// /tmp) would lead the call into any folder he chose, and a folder of his
// exchanged for such a link between two calls would lead the second call
// there. So a name is walked here from "/" or the working folder, each part
// opened relative to the folder reached before it without following a link
// (openat with O_PATH | O_NOFOLLOW): no part is looked up twice, and no
// folder is reached by a name that can change. Every link met on the way is
// read on its own descriptor and judged by the link rule (links.h), whatever
// part of the name it stands for; it is followed only where the rule lets it
// be, at most 40 links in all (then ELOOP, as the system says it). ".." is
// taken from the folder reached, as the system takes it. A link of /proc,
// which names an open file rather than a path (where /dev/stdout leads), is
// the system's own: it is opened from its folder as the system opens it.
//
// A name without links costs one openat and one fstat a part.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "files/links.h"
#include "files/shown.h"

namespace AtomicFile {

// Why a name that was walked is no longer the file found: its last part
// became a link between the look and the open.
inline constexpr const char* BecameLinkText = "its name became a link while it was looked at";

// Where a walk ended.
struct Walked {
    Walked() = default;
    Walked(Walked&& other) noexcept;
    Walked& operator=(Walked&& other) noexcept;
    Walked(const Walked&) = delete;
    Walked& operator=(const Walked&) = delete;
    ~Walked();

    // The folder the last part lies in, open with O_PATH | O_DIRECTORY; the
    // walk's to close unless taken (Take).
    int folder = -1;
    // The last part, a name in `folder` ("." for a name that ends at a
    // folder itself, as "dir/" does), and whether it is a link of /proc that
    // is to be opened as the system opens it (following it).
    std::string name;
    bool onProc = false;
    // The folder's path and the last part's, for words only: the parts as
    // they were met, links replaced by what they say.
    std::string folderPath, target;
    // Other users' links that the name's last part led through (each the
    // link of the one before): the file at `name` must be each one's owner's,
    // or the name may not be followed through them (see OpenFolder::Judge).
    std::vector<TheirLink> theirs;
    // The links followed.
    int followed = 0;

    // The folder's descriptor, handed over.
    int Take();
};

// Why the file at the end of a walked name may not be taken, against the
// other users' links the name led through (Walked::theirs): each leads to a
// file of his own, which must be there and his. `st` is the file found, null
// when nothing is there. 0 when it may be taken; else LinkRefused, with
// `why` naming the link.
int TheirsRefusal(const std::vector<TheirLink>& theirs, const struct stat* st, std::string& why);

// Walks `path` to the folder its last part lies in (WalkTo::File), or to
// the folder the whole name is (WalkTo::Folder, for a folder to make files
// in). False, with errno and `why` in words, when a part on the way cannot
// be opened or is no folder, a link may not be followed (LinkRefused, the
// words naming the link and its owner), or the links never end (ELOOP). A
// last part that is not there is no failure: it is the file to be made.
enum class WalkTo { File, Folder };
bool Walk(const std::string& path, Walked& walked, std::string& why, WalkTo to = WalkTo::File);

// Opens the file `path` names for reading, through the walk: a descriptor,
// or -1 with errno and `why` in words. `flags` are added to O_RDONLY,
// O_CLOEXEC and O_NOFOLLOW (no link is followed at the last part once it is
// walked: a name that has become a link since gives ELOOP). The file opened
// must be the owner's of every other user's link the name led through.
int OpenToRead(const std::string& path, int flags, std::string& why);

}  // namespace AtomicFile
