// Replacing a disk image file's contents without ever leaving it half
// written (see config/atomic_file.h, which does the work): a link to the
// image stays a link, and the file it leads to gets the new contents, with
// the old one's access list and extended attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/atomic_file.h"

// True when the file the path ends at exists, may be replaced (not marked
// read-only, writable for this user, not another user's in a shared folder,
// not reached through another user's link in one) and its folder takes new
// files. When false, *why (if given) says why in words.
bool FileCanBeReplaced(const char* path, std::string* why = nullptr);

// False (the original untouched) when any step fails; errno then says why.
// With `loaded` known, only that file is replaced: a name that leads to
// another file by then gives AtomicFile::ChangedFile, and one that another
// program has written into since AtomicFile::ModifiedFile. `written` learns
// the file that now has the contents; `why`, when given, the reason of a
// failure in words.
bool ReplaceFileContents(const char* path, const uint8_t* bytes, size_t count, const AtomicFile::FileId& loaded = {},
                         AtomicFile::FileId* written = nullptr, std::string* why = nullptr);
