// What the file-writing tests look at after a write: the names in a folder,
// and an errno value in words.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The system's text for errno value `error`, "none" for 0.
inline std::string Reason(int error) { return error == 0 ? "none" : std::strerror(error); }
