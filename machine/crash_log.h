// The crash log: the processor's registers, the frame's cycle count and the
// long at 0x466 (the system's frame counter), written when the processor
// stops working in the Running state.
#pragma once

constexpr const char* CrashLogPath = "crashLog.txt";

// Creates or overwrites the file; a file that cannot be created is skipped.
void WriteCrashLog(const char* path);
