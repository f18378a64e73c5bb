// Opening an input file that must be a regular file: a ROM, cartridge, disk
// image, archive or snapshot. A FIFO, a device or a folder is refused at once,
// as a missing file is, without waiting for a writer or reading a device. The
// name is walked as every name the programs read is (files/walk.h): another
// user's link in a shared folder leads it only to something of his own.
#pragma once

#include <cstdio>
#include <string>

// Why OpenRegularFile refused a file that is there but is no regular file
// (errno is then ENOENT, as for a missing file).
inline constexpr const char* NotRegularFileText = "Not a regular file";

// The file opened for reading in binary mode, or null, with errno, when it
// does not open or is not a regular file; `why`, when given, then learns the
// reason in words: the system's, NotRegularFileText, or the link rule's,
// naming the link and its owner (errno AtomicFile::LinkRefused).
std::FILE* OpenRegularFile(const char* path, std::string* why = nullptr);
