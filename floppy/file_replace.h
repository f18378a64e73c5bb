// Replacing a file's contents without ever leaving it half written: the new
// bytes go to a temporary file in the same folder, are flushed to the disk,
// and the temporary file is then renamed over the original.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the file exists, may be written, and its folder takes new files.
bool FileCanBeReplaced(const char* path);

// False (the original untouched) when any step fails; errno then says why.
bool ReplaceFileContents(const char* path, const uint8_t* bytes, size_t count);
