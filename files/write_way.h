// How a file that is there will be written over, decided before anything is
// written: replaced whole (a temporary file renamed over it), written into
// itself, or not at all.
//
// A replace leaves no half-written file at a crash, but it makes a new file:
// it is the way only where the new one can take the old one's name and be
// what the old one was. A name that is a mount point (a single file bound
// into a container) cannot be renamed over; a file whose owner and group the
// process may not give a new file (a group member's write, another user's
// file in a shared folder) would change hands. Both are written into the file
// itself, which keeps its owner, group, mode, access list and attributes (see
// write_in_place.h). A file that takes no write at all, or whose folder takes
// no new file, is not written.
#pragma once

#include <cerrno>
#include <string>

#include "files/open_folder.h"

namespace AtomicFile {

// The reason for ReadOnly, in words.
inline constexpr const char* ReadOnlyText = "it is marked read-only";
// The errno value of a file that is there but is no regular file, nor a
// folder (a device, a FIFO, a socket): a rename would put a file in its
// place. NotRegularText says it in words.
inline constexpr int NotRegular = ENOTSUP;
inline constexpr const char* NotRegularText = "it is not a regular file";
inline constexpr const char* AppendOnlyText = "it is append-only: nothing in it may be written over";
inline constexpr const char* ImmutableText = "it is immutable";
inline constexpr const char* AppendOnlyFolderText = "its folder is append-only: no file in it may be replaced";
inline constexpr const char* FolderClosedText = "its folder takes no new files";

// Why the file at the name of `folder` (an OpenFolder opened on the path)
// may not be written at all: 0 when it may, or when nothing is there yet; else
//   NotRegular: a device, a FIFO or a socket; EISDIR: a folder;
//   EACCES with ReadOnly set: a file with no write bit for anyone, the
//          user's own write protection, which holds for root too;
//   EPERM: an append-only or immutable file (its text in *flagText);
//   EACCES, EROFS: a file this user may not write;
//   LinkRefused, ChangedFile: a file the links may not lead to (see
//          OpenFolder::Judge), its text in *judgedText.
int Refusal(const OpenFolder& folder, bool* readOnly = nullptr, const char** flagText = nullptr,
            std::string* judgedText = nullptr);
// Why the device or FIFO at the name of `folder`, `st` as it was judged
// there, may not be written straight (opened and written, as a replace
// would put a file in its place): 0 when it may; else EACCES, with `why` in
// words, for a FIFO whose owner is neither this user nor root in a folder
// that others may write: one with the group or the other write bit (where
// it has an access list, the group bits are its mask), looked at anew on
// the folder's handle. He may have put it there for the writer to fill, a
// reader of his waiting at the other end, and some systems do not stop it
// (fs.protected_fifos off). A FIFO of this user's or root's, and any FIFO
// in a folder without those bits, is written.
int StraightRefusal(const OpenFolder& folder, const struct stat& st, std::string& why);

// The reason of Refusal in words.
std::string RefusalText(int error, bool readOnly, const char* flagText = nullptr);
// Why the file that path ends at may not be written, in words; empty when
// it may, when nothing is there, or when its links never end. A path that
// is, or leads through, a link the walk does not follow says so, as does
// another user's link to a file that is no longer his (OpenFolder::Judge).
std::string RefusalOf(const std::string& path);
// The same for the file at the name of an open folder.
std::string RefusalOf(const OpenFolder& folder);

enum class Way {
    Replace,  // a new file renamed over the name (also for a file not there yet)
    InPlace,  // written into the file itself
    None,     // not written: `error` and `why` say why
};

struct WayChoice {
    Way way = Way::None;
    std::string target;  // the file the path ends at, for words
    int error = 0;       // for None: the errno a write gives
    std::string why;     // for None: why, in words; for InPlace: why no replace
};

// How a write of the file that path ends at (the name walked as Walk walks
// it) goes, as things stand:
//   None for a link the walk refuses, a file Refusal refuses, and a file
//        whose folder takes no new files or is append-only;
//   InPlace for a mount point, a file in a sticky folder that no rename of
//        this user's may replace, and a file whose owner and group a new
//        file of this process's could not be given;
//   Replace otherwise, also where nothing is there yet.
// The file at the name of an open folder is looked at anew, and judged as
// OpenFolder::Judge judges it.
WayChoice ChooseWay(const std::string& path);
WayChoice ChooseWay(const OpenFolder& folder);

}  // namespace AtomicFile
