// Whole-file replacement for the settings files: the new contents go to a
// temporary file beside the target, which is then renamed over it, so a crash
// or a full disk never leaves a half-written settings file behind.
#pragma once

#include <string>
#include <string_view>

namespace AtomicFile {

// Replaces (or creates) the file at path with bytes. False, with the old file
// untouched, when any step fails.
bool Write(const std::string& path, std::string_view bytes);

// Reads a whole file; false when it does not open or is no regular file.
bool Read(const std::string& path, std::string& bytes);

}  // namespace AtomicFile
