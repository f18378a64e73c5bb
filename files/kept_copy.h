// Where a run's changes to a file go when they cannot go to the file itself
// (another program wrote into it, its name leads to another file, the write
// failed): to a new file beside it, so that they are not lost.
#pragma once

#include <string>
#include <string_view>

#include "files/open_folder.h"

namespace AtomicFile {

// Writes bytes to a new file beside path (the name as the user gave it),
// named after it: for "disks/game.st", "disks/game.unsaved-20261225-154700.st",
// with "-2", "-3"... after the time where that name is taken. It is made as
// the temporary file of a replace is (its owner alone may open it, through
// no link, never over a file that is there); where that folder takes no new
// file, it goes to the working folder, and its path is then a full one.
// The new file's path, or empty with *why saying why no file could be made.
std::string KeepBeside(const std::string& path, std::string_view bytes, std::string* why = nullptr);
// The same beside the file `name` in an open folder, where the file written
// is: the new file goes into that very folder (or else the working folder).
std::string KeepBeside(const OpenFolder& folder, const std::string& name, std::string_view bytes,
                       std::string* why = nullptr);

}  // namespace AtomicFile
