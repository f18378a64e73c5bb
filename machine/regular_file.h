// Opening an input file that must be a regular file: a ROM, cartridge, disk
// image, archive or snapshot. A FIFO, a device or a folder is refused at once,
// as a missing file is, without waiting for a writer or reading a device.
#pragma once

#include <cstdio>

// The file opened for reading in binary mode, or null when it does not open or
// is not a regular file.
std::FILE* OpenRegularFile(const char* path);
