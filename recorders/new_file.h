// Output files of the recorders. A recording never replaces a file by
// accident: a new file is created only when nothing has its name (a file, a
// directory, or a symbolic link, even a dangling one), atomically, so a name
// chosen a moment before cannot be taken over in between.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// A new file open for writing ("wb"); null when the name is taken or the
// file cannot be created (errno tells which).
std::FILE* CreateNewFile(const char* path);

// Like CreateNewFile, but with `replace` an existing file of that name is
// emptied and written over (the user agreed to replace it).
std::FILE* CreateOutputFile(const char* path, bool replace);

// The file behind an open output stream, so that a recording's clean-up can
// tell it from whatever else its name may name: a device the user chose to
// write over, or a file someone else put there since.
struct MadeFile {
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
};
MadeFile MadeFileOf(std::FILE* file);

// Removes `path` only when it still names `made` and that is a regular file
// (one emptied to be replaced counts: its old contents are gone already).
void RemoveMadeFile(const char* path, const MadeFile& made);

// Whether a file of that name opens for reading: the recorders take the first
// numbered name for which it does not.
bool FileOpensForReading(const char* path);

// Why a file could not be made or written: errno as the first failing step
// left it, kept from the steps after it (more writes, the close, removing
// the broken file) that set errno again.
struct WriteFailure {
    int error = 0;
    // Passes `ok` through; at a failure keeps errno when none is kept yet.
    bool Check(bool ok);
};

// The system's text for a kept errno, or `otherwise` when none was kept.
std::string FailureReason(int error, const char* otherwise);
