// A part of a test that must meet the permissions an ordinary user meets:
// root reads any file and writes into any folder, so when the tests run as
// root that part runs in a child that has dropped to uid/gid 65534; run as
// an ordinary user, it runs right here. The part gives a text of what went
// wrong (empty when all was as expected), as gtest's checks made in a child
// would never reach the test.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/test_dir.h"

namespace Unprivileged {

constexpr uid_t Uid = 65534;
constexpr gid_t Gid = 65534;

inline bool Root() { return ::geteuid() == 0; }

// Lets the unprivileged user into the test's folder (mkdtemp makes it 0700).
inline void LetIn() {
    if (Root()) ::chmod(TestDir::Path().c_str(), 0755);
}

// Empty when the unprivileged user can reach the test's folder by its full
// path, else why not: a folder above it that the user may not pass through
// (a temporary folder of mode 0700, say), for the test to skip with.
inline std::string CannotReach() {
    if (!Root()) return {};
    for (std::filesystem::path at = std::filesystem::path(TestDir::Path()).parent_path();; at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0) return "cannot look at " + at.string() + ": " + std::strerror(errno);
        const bool passes = (st.st_mode & S_IXOTH) != 0 || (st.st_uid == Uid && (st.st_mode & S_IXUSR) != 0) ||
                            (st.st_gid == Gid && (st.st_mode & S_IXGRP) != 0);
        if (!passes)
            return "uid 65534 may not pass through " + at.string() +
                   " to the test's folder; give it search permission (chmod o+x) to run this case";
        if (at == at.parent_path()) return {};
    }
}

// Hands a test's own file or folder, and all below it, to the unprivileged
// user, and lets that user reach the test's folder; nothing when not root.
inline void Give(const std::string& path) {
    if (!Root()) return;
    LetIn();
    ::lchown(path.c_str(), Uid, Gid);
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec)) ::lchown(e.path().c_str(), Uid, Gid);
}

// Runs body in a forked child once `enter` has changed what the child is
// (its user, its namespace), and gives what body gives: gtest's checks made
// in a child would never reach the test. When enter gives a text, the child
// could not become what it should, and that text is given instead.
inline std::string InChild(const std::function<std::string()>& enter, const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string result = enter();
        if (result.empty()) result = body();
        if (result.empty()) result = "\n";  // something, to tell an empty result from a lost child
        const char* p = result.data();
        size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(pipeEnds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string result;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) result.append(buf, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    if (result.empty()) return "the child gave no result";
    return result == "\n" ? std::string() : result;
}

// Runs body as the unprivileged user; gives what body gives, or why the
// child did not run it to its end.
inline std::string Run(const std::function<std::string()>& body) {
    if (!Root()) return body();
    return InChild(
        [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(Gid) != 0 || ::setuid(Uid) != 0)
                return std::string("cannot drop to uid 65534: ") + std::strerror(errno);
            return std::string();
        },
        body);
}

}  // namespace Unprivileged
