// The working folder a part of a test runs in, and folders that take no new
// file, for the files a program makes where it runs: a WorkingFolder changes
// to a folder while it lives and back at its end; a GoneWorkingFolder changes
// to a fresh folder of the test's and removes it, so that no file can be made
// in the working folder, for root too; a ClosedFolder takes no new file while
// it lives but can still be read.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/test_dir.h"

// One that cannot be entered leaves the working folder as it was, and Why()
// says why.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path) : before_(std::filesystem::current_path()) {
        std::error_code ec;
        std::filesystem::current_path(path, ec);
        if (ec) why_ = "cannot work in " + path + ": " + ec.message();
    }
    ~WorkingFolder() {
        std::error_code ec;
        if (why_.empty()) std::filesystem::current_path(before_, ec);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    const std::string& Why() const { return why_; }

private:
    std::filesystem::path before_;
    std::string why_;
};

class GoneWorkingFolder {
public:
    GoneWorkingFolder() : folder_(TestDir::MakeFolder("gone-")), in_(folder_) { ::rmdir(folder_.c_str()); }

private:
    std::string folder_;
    WorkingFolder in_;
};

// Root is stopped by a read-only file system alone: the folder is bound
// read-only over itself, which needs the right to mount (Why() says when it
// is missing); the working folder, when it is that folder, is entered anew
// on the mount and again once it is gone. An ordinary user's folder loses its
// write permission.
class ClosedFolder {
public:
    explicit ClosedFolder(const std::string& path) : path_(path) {
        if (::geteuid() != 0) {
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0 || ::chmod(path.c_str(), st.st_mode & 0555) != 0) {
                why_ = "cannot take the write permission away from " + path + ": " + std::strerror(errno);
                return;
            }
            mode_ = st.st_mode & 07777;
            closed_ = true;
            return;
        }
        std::error_code ec;
        here_ = std::filesystem::equivalent(std::filesystem::current_path(), path, ec);
        if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("cannot bind a folder over itself: ") + std::strerror(errno);
            return;
        }
        bound_ = true;
        if (here_) (void)!::chdir(path.c_str());
        if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            why_ = std::string("cannot make a bound folder read-only: ") + std::strerror(errno);
            return;
        }
        closed_ = true;
    }
    ~ClosedFolder() {
        if (bound_) ::umount2(path_.c_str(), MNT_DETACH);
        if (bound_ && here_) (void)!::chdir(path_.c_str());
        if (mode_ != 0) ::chmod(path_.c_str(), mode_);
    }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;

    bool Closed() const { return closed_; }
    const std::string& Why() const { return why_; }

private:
    std::string path_;
    std::string why_;
    bool bound_ = false;
    bool here_ = false;
    bool closed_ = false;
    mode_t mode_ = 0;
};
