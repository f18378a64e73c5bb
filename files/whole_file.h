// Whole files and new files made beside others, as the writes of this folder
// make them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace AtomicFile {

// Writes all of bytes to an open file, again after an interrupted write;
// false, with errno telling why, when a write fails (ENOSPC when one takes
// nothing: the disk is full).
bool WriteAll(int fd, std::string_view bytes);
// The same at an offset of the file; `done`, when given, learns how many of
// the bytes went into the file, also when a write fails.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset, size_t* done = nullptr);

// Takes the room for the first `length` bytes of an open file before they
// are written, holes of a sparse file too, so that a full disk fails before
// a byte is written over: 0, or the errno of a file system without that
// room. One that cannot set room aside at all gives 0: the bytes are then
// simply written.
int ReserveRoom(int fd, off_t length);

struct FileId;

// Reads a whole file, its name walked as every read's is (walk.h); false,
// with errno telling why, when it does not open, is no regular file (ENOENT,
// as a missing one), cannot be read or holds more than `limit` bytes (EFBIG).
// `why`, when given, then learns it in words, as OpenRegularFile gives them
// (a link that may not be followed is named, with its owner). `read`, when
// given, learns the file read, with the bytes it held, for a later write to
// compare with (Write's `loaded`).
bool Read(const std::string& path, std::string& bytes, size_t limit = SIZE_MAX, FileId* read = nullptr,
          std::string* why = nullptr);
// Reads what an open file holds from its start, at most `limit` bytes and
// one more to tell that it holds more.
bool ReadAll(int fd, std::string& bytes, size_t limit = SIZE_MAX);

class OpenFolder;

// The pattern of a new file's name in `folder` beside the file `name`, named
// after it: NAME + tag + "XXXXXX" (for OpenFolder::MakeNew), the name cut
// where the whole would pass the folder's name limit.
std::string PatternBeside(const OpenFolder& folder, const std::string& name, const std::string& tag);
// Makes the last six characters of a pattern (its XXXXXX) random letters and
// digits: a name to try.
void FillPattern(std::string& pattern);

}  // namespace AtomicFile
