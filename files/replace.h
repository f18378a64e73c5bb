// The replace: new contents go to a temporary file beside the target, which
// is then renamed over it, so a crash or a full disk never leaves a
// half-written file behind. The temporary file is open to its owner alone
// until it is the old file's equal in all but its bytes: its owner and
// group, its access list and other attributes, its mode, given after the
// bytes and before the rename.
#pragma once

#include <string>
#include <string_view>

#include "files/file_id.h"

namespace AtomicFile {

enum class ReplaceResult {
    Done,
    Failed,      // errno and *why say why; the old file is untouched
    NotRenamed,  // the name cannot be renamed over, or a new file cannot be
                 // given the old one's owner: nothing was changed, and the
                 // write goes into the file itself
};

// Replaces (or creates) the file at target, a path with no link to follow,
// with bytes. With `loaded` known, target must still be that file, as it was
// (StillLoaded), just before the rename; the caller has made sure it was when
// the replace began (Write does).
// `written`, when given, learns the new file as it is once written.
ReplaceResult Replace(const std::string& target, std::string_view bytes, const FileId& loaded, FileId* written,
                      std::string& why);

}  // namespace AtomicFile
