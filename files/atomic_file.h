// Writing a whole file over, for every file the programs write whole (the
// settings and their registry file, snapshots, disk images written back,
// screenshots and the other outputs): the one entry point, Write, and the
// parts it is made of, each in its own file here:
//   walk.h            the name walked one part at a time, each part opened
//                     on the folder reached before it (reads take it too);
//   links.h           the link rule the walk judges every link by: never
//                     through another user's link in a shared folder;
//   open_folder.h     the folder the walk ended in, kept open: the file is
//                     judged there, and every step of the write is made in
//                     it;
//   working_names.h   whose file at one of the program's own names in its
//                     working folder is taken as this user's own;
//   write_way.h       which way the file is written: replaced, written into
//                     itself, or not at all, and why;
//   replace.h         the replace through a temporary file and a rename;
//   write_in_place.h  the write into the file itself, its old contents kept
//                     in a copy until the new ones are on the disk;
//   permissions.h     the access list and attributes of one file given to
//                     another;
//   file_id.h         the file that was read, and whether another program
//                     has written into it since;
//   kept_copy.h       a new file for changes that could not go to their file;
//   whole_file.h      whole reads and writes, new files beside others;
//   ending_signals.h  the signals held while a file is half made;
//   shown.h           a name as the lines that name a file show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/ending_signals.h"
#include "files/file_id.h"
#include "files/kept_copy.h"
#include "files/links.h"
#include "files/open_folder.h"
#include "files/whole_file.h"
#include "files/write_in_place.h"
#include "files/write_way.h"

namespace AtomicFile {

// Writes (or creates) the file that path ends at with bytes, the way
// ChooseWay gives: replaced, keeping the permissions of a file that is
// there, its owner and group, its access list and its other extended
// attributes; or written into itself, which keeps all of them. False, with
// the old file untouched (or, for a write into the file that failed midway,
// its old contents or its new ones in a copy the reason names), when any
// step fails; errno
// then holds the reason of the first step that failed. A path that the walk
// does not follow (LinkRefused) and a file that Refusal refuses are not
// written (its errno), nor is a file whose access list cannot be copied onto
// the new one (the errno of that copy). An other attribute that cannot be
// copied (one this user may not set) is named on standard error, and the
// replace goes on. With `loaded` known, the file the path ends at must be
// that file as it was read (StillLoaded), when the write begins and again
// just before the new contents take its place: else ChangedFile (another
// file) or ModifiedFile (the same file, written since), and nothing is
// written through the name. `written`, when given, learns the file that now
// holds the bytes, as it is once written, with its contents. `why`, when
// given, learns the reason of a failure in words; without it, an access list
// that cannot be copied is told on standard error, as errno alone would not
// say so. `left`, when given, learns what a failed write into the file
// itself left on the disk (a file partly written, and the files that hold
// its old or its new contents whole); without it, a file of the new contents
// made for a write that never began is removed again.
bool Write(const std::string& path, std::string_view bytes, const FileId& loaded = {}, FileId* written = nullptr,
           std::string* why = nullptr, WriteLeft* left = nullptr);
// The same for the file at the name of an open folder (OpenFolder::Open),
// written in that folder.
bool Write(const OpenFolder& folder, std::string_view bytes, const FileId& loaded = {}, FileId* written = nullptr,
           std::string* why = nullptr, WriteLeft* left = nullptr);
bool Write(const std::string& path, const uint8_t* bytes, size_t count, const FileId& loaded = {},
           FileId* written = nullptr, std::string* why = nullptr, WriteLeft* left = nullptr);

}  // namespace AtomicFile
