// Whole-file replacement for every file the programs write whole (settings,
// the settings registry, snapshots, disk images): the new contents go to a
// temporary file beside the target, which is then renamed over it, so a crash
// or a full disk never leaves a half-written file behind. A path that is a
// symbolic link keeps its link: the file the link leads to gets the contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace AtomicFile {

// The file a path ends at: while the path names a symbolic link, the link's
// target (a relative one taken from the link's folder), at most 40 links deep.
// A target that does not exist yet is the file to be made. Empty, with errno
// ELOOP, when the links do not end.
std::string Target(const std::string& path);

// The folder a path lies in ("." for a bare name).
std::string FolderOf(const std::string& path);

// Replaces (or creates) the file that path ends at with bytes, keeping the
// permissions of a file that is there, and its owner and group where the
// process may set them (as root may). False, with the old file untouched,
// when any step fails; errno then holds the reason of the first step that
// failed.
bool Write(const std::string& path, std::string_view bytes);
bool Write(const std::string& path, const uint8_t* bytes, size_t count);

// Writes all of bytes to an open file, again after an interrupted write;
// false, with errno telling why, when a write fails (ENOSPC when one takes
// nothing: the disk is full).
bool WriteAll(int fd, std::string_view bytes);

// Reads a whole file; false, with errno telling why, when it does not open,
// is no regular file (ENOENT, as a missing one), cannot be read or holds more
// than `limit` bytes (EFBIG).
bool Read(const std::string& path, std::string& bytes, size_t limit = SIZE_MAX);

}  // namespace AtomicFile
