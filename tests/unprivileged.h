// A part of a test that must meet the permissions an ordinary user meets:
// root reads any file and writes into any folder, so when the tests run as
// root that part runs in a child that has dropped to uid/gid 65534; run as
// an ordinary user, it runs right here. The part gives a text of what went
// wrong (empty when all was as expected), as gtest's checks made in a child
// would never reach the test.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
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

// Drops this process from root to the unprivileged user; empty when done,
// else why not.
inline std::string Drop() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(Gid) != 0 || ::setuid(Uid) != 0)
        return std::string("cannot drop to uid 65534: ") + std::strerror(errno);
    return {};
}

// Drops this process to the unprivileged user as Drop does, a member of
// `group` (the group a folder is shared in) and of no other; empty when
// done, else why not.
inline std::string DropInto(gid_t group) {
    const gid_t groups[] = {group};
    if (::setgroups(1, groups) != 0 || ::setgid(Gid) != 0 || ::setuid(Uid) != 0)
        return std::string("cannot become uid 65534: ") + std::strerror(errno);
    return {};
}

// Runs body in a forked child once `enter` has changed what the child is
// (its user, its namespace, its limits), and gives what body gives: gtest's
// checks made in a child would never reach the test. When enter gives a
// text, the child could not become what it should, and that text is given
// instead. With `seconds` above 0, a child that has not finished by then
// (blocked opening a FIFO, say) is killed with all it started, so that a
// part that hangs fails its test instead of hanging the suite.
inline std::string InChild(const std::function<std::string()>& enter, const std::function<std::string()>& body,
                           int seconds = 0) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::string("pipe: ") + std::strerror(errno);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        if (seconds > 0) ::setpgid(0, 0);
        ::close(pipeEnds[0]);
        // A body that throws must not go on, as this user, with the rest of
        // the tests the child has copies of.
        std::string result;
        try {
            result = enter();
            if (result.empty()) result = body();
        } catch (const std::exception& e) {
            result = std::string("the part ended with an exception: ") + e.what();
        } catch (...) {
            result = "the part ended with an exception";
        }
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
    if (seconds > 0) ::setpgid(child, child);  // also here, so that the kill below cannot miss the group
    ::close(pipeEnds[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string result;
    bool timedOut = false;
    for (;;) {
        int wait = -1;
        if (seconds > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        pollfd ready = {pipeEnds[0], POLLIN, 0};
        const int count = ::poll(&ready, 1, wait);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            timedOut = true;
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(pipeEnds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    if (timedOut) ::kill(-child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (timedOut) return "did not finish within " + std::to_string(seconds) + " seconds";
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    if (result.empty()) return "the child gave no result";
    return result == "\n" ? std::string() : result;
}

// Runs body as the unprivileged user; gives what body gives, or why the
// child did not run it to its end.
inline std::string Run(const std::function<std::string()>& body) {
    if (!Root()) return body();
    return InChild(Drop, body);
}

// What InOwnUserNamespace gives when the system offers no user namespace.
constexpr const char* kNoUserNamespace = "no user namespace here: ";

inline bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return done;
}

// Runs body in a child that has entered a user namespace of its own, where
// it is root and only this process's user and group are mapped (to 0): a
// file of another user's cannot be given to a new file there (EINVAL). Gives
// what body gives, or kNoUserNamespace and why.
inline std::string InOwnUserNamespace(const std::function<std::string()>& body) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return InChild(
        [uid, gid] {
            if (::unshare(CLONE_NEWUSER) != 0)
                return kNoUserNamespace + std::string("unshare: ") + std::strerror(errno);
            if ((!WriteProcFile("/proc/self/setgroups", "deny") && errno != ENOENT) ||
                !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
                !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
                return kNoUserNamespace + std::string("mapping the ids: ") + std::strerror(errno);
            return std::string();
        },
        body);
}

}  // namespace Unprivileged
