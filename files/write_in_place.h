// The write into the file itself, for a file whose name no new file may
// take or that a new file could not be made the equal of (see write_way.h).
// The file keeps its owner, group, mode, access list and attributes.
//
// So that a failure or a kill mid-write always leaves one whole copy of the
// file's contents, old or new:
//   - its old contents are first copied to a new file beside it,
//     NAME.backup-XXXXXX, which has the file's group, mode and access list
//     before it holds a byte (and, where it is not the file owner's, an entry
//     that lets that owner read and write it), and which is removed once the
//     new contents are on the disk;
//   - where no such copy can be made, the new contents are first kept in a
//     new file of their own (as KeepBeside makes it), else nothing is
//     written;
//   - the room for every byte to be written is taken before the first one
//     is, holes of a sparse file too: a disk without that room, or a file
//     size limit below the new length, fails the write with nothing
//     written;
//   - with the file loaded known, it is compared with what was loaded last,
//     once the copy is on the disk and just before the first byte goes in.
#pragma once

#include <string>
#include <string_view>

#include "files/file_id.h"
#include "files/open_folder.h"

namespace AtomicFile {

inline constexpr const char* BackupTag = ".backup-";

// What a failed write into the file left on the disk.
struct WriteLeft {
    // Bytes of the file were written over: it may hold a part of its new
    // contents and a part of its old ones.
    bool partly = false;
    // A file that holds the old contents whole, where the write failed once
    // it had begun.
    std::string oldCopy;
    // A new file that holds the new contents whole, made before the write
    // because no copy of the old ones could be made.
    std::string newCopy;
};

// Writes bytes into the file at the name of `folder`, which must be a
// regular file (judged as OpenFolder::Judge judges it), through descriptors
// opened in that folder, as the copies are made there; with `loaded` known, only while it is still that
// file as it was. False, with errno and why (the file named, whether it is
// left partly written, and every file that holds a whole copy of its old or
// its new contents), when a step fails; `left`, when given, learns the same.
bool WriteInPlace(const OpenFolder& folder, std::string_view bytes, const FileId& loaded, FileId* written,
                  std::string& why, WriteLeft* left = nullptr);

}  // namespace AtomicFile
