// The program's own names in its working folder (the settings, the default
// TOS image and disk, the snapshot folder and its default snapshot, the
// folders of screenshots and sound recordings, the crash log), and whose
// file or folder at one of them may be taken as this user's own.
//
// In a folder that anyone may write (a /tmp, sticky or not), anyone may have
// put a file at one of these names before the program started: his settings
// would bring his disks and ROM paths, his TOS image would run with this
// user's disk in the drive, his snapshot would be loaded as this user's
// machine, and a folder of his would take this user's files. There a file or
// folder at such a name that belongs to neither this user nor root is not
// used: the run goes on as if it were not there. In a folder that only a
// group may write, a member's files are meant to be shared and are used (the
// writes there never follow a member's link: see links.h).
#pragma once

#include <string>

namespace AtomicFile {

// Empty when the file or folder at `name`, a path relative to the working
// folder, may be used as this user's own: nothing is there, or every part
// of the name that lies in a folder anyone may write is this user's or
// root's. Else why not, naming the part and its owner. An absolute path is
// no name of the working folder: empty.
std::string NotOwnHere(const std::string& name);
// NotOwnHere, and where it refuses, one line on standard error that names
// the name, its part and its owner; true when the name may be used.
bool MayUseHere(const std::string& name);

class OpenFolder;
// The same judged on the folder opened at `name` (OpenFolder::OpenItself),
// which must be this user's or root's where the folder holding it may be
// written by anyone: a folder of another user's, swapped in after the name
// was looked at, is not filled. True when it may be used; else one line on
// standard error as MayUseHere gives it.
bool MayUseOpened(const OpenFolder& folder, const std::string& name);

}  // namespace AtomicFile
