// A folder of the fuzz target's own for the files its inputs become: made
// below $TMPDIR (else /tmp) at the first use, made the working directory and
// the user configuration directory ($XDG_CONFIG_HOME), removed at exit.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace FuzzFolder {

inline const std::string& Path() {
    // Kept for the whole run (never destroyed), so that the removal at exit
    // still has its name.
    static const std::string& path = *new std::string([] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/ostra-fuzz-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0) {
            std::perror("fuzz folder");
            std::abort();
        }
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        return folder;
    }());
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ec;
                                          std::filesystem::remove_all(path, ec);
                                      }) == 0;
    (void)removedAtExit;
    return path;
}

// Replaces the file (relative to the folder) with the bytes; false when the
// write fails.
inline bool WriteFile(const std::string& name, const void* bytes, size_t size) {
    Path();
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace FuzzFolder
