// The replace: new contents go to a temporary file beside the target, which
// is then renamed over it, so a crash or a full disk never leaves a
// half-written file behind. The temporary file is open to its owner alone
// until it is the old file's equal in all but its bytes: its owner and
// group, its access list and other attributes, its mode, given after the
// bytes and before the rename.
//
// Replace does it all for bytes at hand. A caller that writes the new
// contents itself, as they come (a movie of gigabytes), takes the same steps
// one by one: BeginReplace makes the temporary file, the caller writes into
// it, FinishReplace puts it in the old one's place, AbandonReplace removes it.
//
// Every step is made in the folder the target was judged in (OpenFolder),
// never by a path looked up again. The temporary file is renamed and removed
// by its name in that folder, which anyone who
// may write the folder (a member of a group-shared folder's group) can take
// from it: renamed away, and a file of theirs put at the name. Neither step
// is taken unless the name still leads to the file made.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "files/file_id.h"
#include "files/open_folder.h"

namespace AtomicFile {

enum class ReplaceResult {
    Done,
    Failed,      // errno and *why say why; the old file is untouched
    NotRenamed,  // the name cannot be renamed over, or a new file cannot be
                 // given the old one's owner: nothing was changed, and the
                 // write goes into the file itself
};

// Replaces (or creates) the file at the name of `folder` with bytes. With
// `loaded` known, that file must still be the one loaded, as it was
// (StillLoaded), just before the rename; the caller has made sure it was when
// the replace began (Write does).
// `written`, when given, learns the new file as it is once written.
ReplaceResult Replace(const OpenFolder& folder, std::string_view bytes, const FileId& loaded, FileId* written,
                      std::string& why);

// A replace under way: the temporary file beside its target.
struct PendingReplace {
    OpenFolder folder;     // the folder of the target, in which every step is made
    std::string target;    // the target's path, for words
    std::string temp;      // the temporary file's path, for words; empty once it took the
                           // target's place, or once its name was found taken from it
    std::string tempName;  // its name in the folder
    int fd = -1;           // the temporary file, open for reading and writing until FinishReplace
    dev_t device = 0;      // the temporary file as made, which its name must still lead to
    ino_t inode = 0;
    bool replacing = false;  // a file was there when the replace began: `old` describes it
    struct stat old {};
    mode_t mode = 0;  // the mode the new file gets: the old one's, else what the umask leaves
};

// Makes the temporary file beside the file at the name of `folder`, through
// no link and over no file, which only its owner may open, and learns the
// permissions it is to get from the file there, judged as
// OpenFolder::Judge judges it. False, with errno and *why (when given),
// when that file may not be replaced (LinkRefused, ChangedFile) or the
// temporary file cannot be made.
bool BeginReplace(const OpenFolder& folder, PendingReplace& pending, std::string* why = nullptr);

// The last look at the target's name before the rename: 0 when the new file
// may take its place, else an errno, with `why` in words.
using NameCheck = std::function<int(std::string& why)>;

// Puts the temporary file, written whole, in its target's place: gives it the
// old file's owner and group, access list and attributes, and mode; brings it
// to the disk; looks at the name with `check`, when given, and last at the
// temporary file's own name, which must still lead to it (a regular file, no
// link); closes it; then renames it over the target and brings the folder to
// the disk. Failed (errno and why) and NotRenamed leave the old file
// untouched and the temporary file there, closed, with what permissions it
// was given, for the caller to remove (AbandonReplace) or keep. A temporary
// name that leads elsewhere fails with ChangedFile, `why` saying so and
// where the file written is now (another name in its folder, out of it, or
// removed), and `temp` emptied: nothing at either name is touched.
// `made`, when given, learns the new file as it was once on the disk.
ReplaceResult FinishReplace(PendingReplace& pending, const NameCheck& check, std::string& why, FileId* made = nullptr);

// Closes the temporary file of a replace that is not to be done, and removes
// it while its name still leads to it: a file someone else put at the name
// is left there.
void AbandonReplace(PendingReplace& pending);

}  // namespace AtomicFile
