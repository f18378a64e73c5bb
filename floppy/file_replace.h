// Replacing a disk image file's contents without ever leaving it half
// written (see config/atomic_file.h, which does the work): a link to the
// image stays a link, and the file it leads to gets the new contents.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the file the path ends at exists, may be written, and its folder
// takes new files.
bool FileCanBeReplaced(const char* path);

// False (the original untouched) when any step fails; errno then says why.
bool ReplaceFileContents(const char* path, const uint8_t* bytes, size_t count);
