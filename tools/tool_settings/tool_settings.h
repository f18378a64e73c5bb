// The start of the machine by a tool without a window (ostra-headless,
// frame-hashes): the settings go to the machine through a file of no name,
// in memory, sealed, that the machine opens as /proc/self/fd/N, so no other
// user can put a file in its place or read it and nothing of it is left in
// the working folder, whatever ends the tool; and the checks of what the
// command line names, made before the start.
#pragma once

#include <cstddef>
#include <string>

namespace ToolSettings {

// More frames than this are a mistake: it is over five hours of the machine.
constexpr unsigned long long MaxFrames = 1000000;

// The settings text as a file of no name (memfd), written whole and sealed
// against any change; name is what the system shows for it. Its descriptor,
// or -1 with errno telling why: a file cut short (a file size limit) would
// start a machine without its TOS or its disk.
int WriteSettings(const std::string& text, const char* name);
// The command line that starts the machine with the settings of that
// descriptor.
std::string AutorunCommandLine(int settings);

// Empty when the full path of value comes back from the settings text as it
// is and fits its setting (capacity bytes with the NUL), else why not, the
// option named; path learns the full path.
std::string CheckPath(const std::string& option, const std::string& value, size_t capacity, std::string& path);

// The whole text as a number from 0 to max, in base 0 (decimal, "0x"
// hexadecimal, "0" octal) or 10: no sign, no blanks, nothing after it.
bool ParseNumber(const std::string& text, int base, unsigned long long max, unsigned long long& value);
// The value of --frames, a whole number from 0 to MaxFrames: empty, with
// frames set, or why not.
std::string ParseFrames(const std::string& text, long& frames);

// Why a file did not open, from the words OpenRegularFile gave (`why`):
// the system's reason, "not a regular file" for what is there but is no
// regular file, or the link rule's words naming a link that may not be
// followed and its owner.
std::string NotOpened(const std::string& why);

// Empty when the ROM list takes the file as a TOS image, else why not. The
// list drops a file it does not take, and the start then names the default
// image instead of the one given.
std::string TosImageProblem(const std::string& path);

}  // namespace ToolSettings
