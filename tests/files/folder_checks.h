// What the file-writing tests look at around a write: the file as it was
// read, the names in a folder, and an errno value in words.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_id.h"
#include "tests/config/scratch_dir.h"

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The system's text for errno value `error`, "none" for 0.
inline std::string Reason(int error) { return error == 0 ? "none" : std::strerror(error); }

// The file as it was read, with its contents, as a write-back knows it.
inline AtomicFile::FileId Loaded(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const AtomicFile::FileId id = AtomicFile::Remember(AtomicFile::IdOf(fd), ScratchDir::Read(path));
    ::close(fd);
    return id;
}
