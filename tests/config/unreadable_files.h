// What can stand at a settings file's place and be there without being
// readable as one, with the reason the program gives for it, and a
// fingerprint of a file (its type, mode, owner and contents) to tell that
// nothing touched it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings_store.h"
#include "tests/config/scratch_dir.h"

// A file only its owner may write and nobody but root may read.
inline void WriteWriteOnly(const std::string& path, const std::string& text) {
    ScratchDir::Write(path, text);
    ::chmod(path.c_str(), 0200);
}

struct UnreadableCase {
    const char* name;
    const char* reason;
    bool unprivileged;  // unreadable only for a user other than root
    void (*make)(const std::string& path, const std::string& text);
};

inline const UnreadableCase kUnreadableCases[] = {
    {"FIFO", "Not a regular file", false,
     [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0644); }},
    {"folder", "Not a regular file", false,
     [](const std::string& path, const std::string&) { std::filesystem::create_directories(path + "/inside"); }},
    {"over 1 MB", "Larger than 1 MB", false,
     [](const std::string& path, const std::string& text) {
         std::string big = text;
         while (big.size() <= SettingsFileLimit) big += "; a line of the user's own, kept as it is\n";
         ScratchDir::Write(path, big);
     }},
    {"mode 0200", "Permission denied", true, WriteWriteOnly},
    // Neither is a missing file: the one gives EIO, as a failing disk does
    // (this process's memory, a regular file whose first byte cannot be
    // read), the other ELOOP.
    {"read error", "Input/output error", false,
     [](const std::string& path, const std::string&) { ::symlink("/proc/self/mem", path.c_str()); }},
    {"link loop", "Too many levels of symbolic links", false,
     [](const std::string& path, const std::string&) {
         ::symlink(std::filesystem::path(path).filename().c_str(), path.c_str());
     }},
};

// Type, mode and owner; the bytes of a regular file (read also when its
// mode forbids it), the names in a folder.
inline std::string Fingerprint(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    std::string print = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
    if (S_ISREG(st.st_mode)) {
        const bool locked = ::access(path.c_str(), R_OK) != 0;
        if (locked) ::chmod(path.c_str(), (st.st_mode & 07777) | 0400);
        print += "\n" + ScratchDir::Read(path);
        if (locked) ::chmod(path.c_str(), st.st_mode & 07777);
    } else if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) print += " " + name;
    }
    return print;
}
