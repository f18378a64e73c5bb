// The settings and the checks the tools that start the machine share.
#include "tools/tool_settings/tool_settings.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "config/ini_file.h"
#include "config/rom_list.h"
#include "files/whole_file.h"
#include "machine/regular_file.h"

namespace ToolSettings {

int WriteSettings(const std::string& text, const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (!AtomicFile::WriteAll(fd, text) ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string AutorunCommandLine(int settings) { return "-autorun /proc/self/fd/" + std::to_string(settings); }

// The settings text drops the blanks around a value and cuts it at a line
// break, and a path too long for its setting is not taken: each would start
// the machine with another file, or with the default one, written back at
// the end.
std::string CheckPath(const std::string& option, const std::string& value, size_t capacity, std::string& path) {
    if (value.empty()) return option + ": no file named";
    std::error_code error;
    path = std::filesystem::absolute(value, error).string();
    if (error) return option + ": its full path cannot be made: " + error.message();
    if (path.size() >= capacity)
        return option + ": its full path has " + std::to_string(path.size()) + " characters, the setting holds " +
               std::to_string(capacity - 1);
    IniFile written, read;
    written.Set("Path", "Value", path);
    read.Parse(written.Serialize());
    if (read.Get("Path", "Value") != path)
        return option + ": the settings text would not keep the path as it is (a blank at an end, a line break)";
    return {};
}

bool ParseNumber(const std::string& text, int base, unsigned long long max, unsigned long long& value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    if (errno == ERANGE || *end != '\0' || parsed > max) return false;
    value = parsed;
    return true;
}

std::string ParseFrames(const std::string& text, long& frames) {
    unsigned long long value = 0;
    if (!ParseNumber(text, 10, MaxFrames, value))
        return "--frames " + text + ": not a number from 0 to " + std::to_string(MaxFrames);
    frames = static_cast<long>(value);
    return {};
}

std::string NotOpened(const std::string& why) { return why == NotRegularFileText ? "not a regular file" : why; }

std::string TosImageProblem(const std::string& path) {
    std::string why;
    std::FILE* f = OpenRegularFile(path.c_str(), &why);
    if (f == nullptr) return NotOpened(why);
    std::fclose(f);
    RomList list;
    const int id = list.Add(path.c_str());
    if (id >= 0 && list.KindById(id) == Tos) return {};
    return id >= 0 ? "a cartridge image, not a TOS image" : "not a TOS image";
}

}  // namespace ToolSettings
