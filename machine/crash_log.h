// The crash log: the processor's registers, the frame's cycle count and the
// long at 0x466 (the system's frame counter), written when the processor
// stops working in the Running state.
#pragma once

constexpr const char* CrashLogPath = "crashLog.txt";

// Writes the log whole over the file, or creates it, as every file the
// program writes whole is written (files/atomic_file.h): never through
// another user's link in a shared folder, never into a device or a FIFO, an
// old log keeping its owner and permissions. A log that cannot be written is
// told in one line on standard error, and the machine goes on.
void WriteCrashLog(const char* path);
