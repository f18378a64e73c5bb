// A fresh folder inside the test's own temporary folder that the test works
// in: it becomes the working directory and holds the user configuration
// directory ($XDG_CONFIG_HOME), so the settings files of a test never meet the
// real ones or another test's. The test's folder goes when the test ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/test_dir.h"

class ScratchDir {
public:
    ScratchDir() {
        path_ = TestDir::MakeFolder("config-");
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        ::setenv("XDG_CONFIG_HOME", (path_ + "/xdg").c_str(), 1);
    }
    ~ScratchDir() { std::filesystem::current_path(old_); }
    const std::string& Path() const { return path_; }
    std::string RegistryFile() const { return path_ + "/xdg/Ostra/SOFTWARE_Ostra.reg"; }

    static void Write(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static bool Exists(const std::string& file) { return std::filesystem::exists(file); }

private:
    std::string path_;
    std::filesystem::path old_;
};
