// A small file system of the test's own that runs full: a tmpfs mounted on a
// fresh folder inside the test's temporary folder, unmounted and removed again
// when the object goes, also when the test fails. Mounting needs root; without
// it Mounted() is false and Why() says so, for the test to skip with.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/test_dir.h"

class FullTmpfs {
public:
    // A tmpfs of `bytes` (whole 4 KB pages) on a new folder.
    explicit FullTmpfs(size_t bytes, const std::string& at = "") {
        if (::geteuid() != 0) {
            why_ = "mounting a small full tmpfs needs root; run the tests as root to check a full disk";
            return;
        }
        path_ = at.empty() ? TestDir::MakeFolder("tmpfs-") : at;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("ostra-test", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            if (at.empty()) ::rmdir(path_.c_str());
            path_.clear();
        }
    }
    ~FullTmpfs() {
        if (path_.empty()) return;
        // Lazily, so that a file a failed test left open cannot keep it.
        ::umount2(path_.c_str(), MNT_DETACH);
    }
    FullTmpfs(const FullTmpfs&) = delete;
    FullTmpfs& operator=(const FullTmpfs&) = delete;

    bool Mounted() const { return !path_.empty(); }
    const std::string& Why() const { return why_; }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Takes what room is left, less `keep` bytes, with a file named "fill".
    bool Fill(size_t keep = 0) {
        const std::string name = File("fill");
        std::FILE* f = std::fopen(name.c_str(), "ab");
        if (f == nullptr) return false;
        static const char page[4096] = {};
        const std::filesystem::space_info room = std::filesystem::space(path_);
        size_t left = room.available > keep ? size_t(room.available - keep) : 0;
        while (left > 0) {
            const size_t n = left < sizeof page ? left : sizeof page;
            if (std::fwrite(page, 1, n, f) != n) break;
            if (std::fflush(f) != 0) break;
            left -= n;
        }
        std::fclose(f);
        return true;
    }

private:
    std::string path_;
    std::string why_;
};
