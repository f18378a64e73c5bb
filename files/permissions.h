// The permissions of one file given to another: its access list and other
// extended attributes, for a new file that is to take an old one's place or
// hold a copy of its contents.
#pragma once

#include <sys/types.h>

#include <string>

namespace AtomicFile {

// A file system that cannot hold a mode, an owner or an attribute at all (a
// FAT file system through FUSE, say) says so with these: the contents are
// written all the same.
bool NotHeldHere(int error);

// The name of the access list among a file's extended attributes.
inline constexpr const char* AccessList = "system.posix_acl_access";

// Copies the extended attributes of the open file `from` (at fromPath, which
// the words name) onto the open file `to`, and leaves `to` no access list when the old file has none. The
// access list is part of the permissions: false, with errno and why, when it
// cannot be copied (nor the names read, which would tell whether there is
// one). Any other attribute that cannot be copied is named on standard
// error. After the owner, whose change would clear capabilities, and after
// the bytes, whose write removes them too; before the mode, which with an
// access list there sets only its mask.
bool CopyAttributes(int from, const std::string& fromPath, int to, std::string& why);

// Adds to the access list of the open file fd (or to the one its mode
// stands for, where it has none) an entry that lets the user `owner` read
// and write it, and changes nothing anyone else may do: the other entries of
// the group class keep only what the old mask let them, and the new mask is
// what they and the new entry need. False, with errno, where the file system
// takes no access list or the list cannot be read or set.
bool LetUserIn(int fd, uid_t owner);

}  // namespace AtomicFile
