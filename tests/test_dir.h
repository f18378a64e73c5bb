// Each test's own temporary folder: made on first use with mkdtemp below the
// system's temporary folder ($TMPDIR, else /tmp), removed when the test ends,
// and kept only when the test failed, so that its files can be looked at.
// Every test that writes files writes them in here (directly, or in a fresh
// sub-folder from MakeFolder), never at a fixed path of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace TestDir {

namespace Detail {

inline std::string& Current() {
    static std::string path;
    return path;
}

class Cleaner : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        std::string& path = Current();
        if (path.empty()) return;
        std::error_code ec;
        if (info.result() != nullptr && info.result()->Failed()) {
            std::fprintf(stderr, "test files kept in %s\n", path.c_str());
        } else {
            // A test may have taken its own permissions away from a folder.
            for (const auto& e : std::filesystem::recursive_directory_iterator(
                     path, std::filesystem::directory_options::skip_permission_denied, ec))
                std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                         ec);
            std::filesystem::remove_all(path, ec);
        }
        path.clear();
    }
};

inline const bool g_cleanerInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Cleaner);
    return true;
}();

inline std::string MakeTemp(const std::string& parent, const char* prefix) {
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    return pattern;
}

}  // namespace Detail

// The running test's folder.
inline const std::string& Path() {
    (void)Detail::g_cleanerInstalled;
    std::string& path = Detail::Current();
    if (path.empty()) path = Detail::MakeTemp(std::filesystem::temp_directory_path().string(), "ostra-test-");
    return path;
}

// A file name inside the running test's folder.
inline std::string File(const std::string& name) { return Path() + "/" + name; }

// A fresh, empty sub-folder of the running test's folder.
inline std::string MakeFolder(const char* prefix = "dir-") { return Detail::MakeTemp(Path(), prefix); }

}  // namespace TestDir
