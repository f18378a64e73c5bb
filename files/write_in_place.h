// The write into the file itself, for a file whose name no new file may
// take or that a new file could not be made the equal of (see write_way.h).
// The file keeps its owner, group, mode, access list and attributes. So that
// a failure or a kill mid-write never leaves the only copy of the old
// contents half overwritten, they are first copied to a new file beside it,
// NAME.backup-XXXXXX, removed only once the new contents are on the disk;
// where no such copy can be made, a line on standard error says so and the
// write goes on. The room a file that grows needs is taken before a byte of
// it is written.
#pragma once

#include <string>
#include <string_view>

#include "files/file_id.h"

namespace AtomicFile {

inline constexpr const char* BackupTag = ".backup-";

// Writes bytes into the file at target (a path with no link to follow), which
// must be a regular file; with `loaded` known, only while it is still that
// file as it was. False, with errno and why (the file named, and the copy of
// its old contents where one is kept), when a step fails.
bool WriteInPlace(const std::string& target, std::string_view bytes, const FileId& loaded, FileId* written,
                  std::string& why);

}  // namespace AtomicFile
